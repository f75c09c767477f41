// A failure of the script building, the build run or the output pickup.
#pragma once

#include <stdexcept>
#include <string>

namespace tevrano {

class BuildError : public std::runtime_error {
  public:
    explicit BuildError(const std::string& description, std::string detail = {})
        : std::runtime_error(description), detail_(std::move(detail)) {}
    // More about the cause, such as the interpreter's last words; may be empty.
    const std::string& detail() const { return detail_; }

  private:
    std::string detail_;
};

}  // namespace tevrano
