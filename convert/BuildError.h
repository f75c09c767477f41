// A failure of the script building, the build run or the output pickup.
#pragma once

#include <stdexcept>
#include <string>

namespace tevrano::convert {

class BuildError : public std::runtime_error {
  public:
    explicit BuildError(const std::string& description, std::string detail = {},
                        std::string doing = "building the movie")
        : std::runtime_error(description), detail_(std::move(detail)), doing_(std::move(doing)) {}
    // More about the cause, such as the interpreter's last words; may be empty.
    const std::string& detail() const { return detail_; }
    // What was being done when it failed, as the cause names it: "building the movie", or
    // "moving the movie into the output folder" once the movie was made.
    const std::string& doing() const { return doing_; }

  private:
    std::string detail_;
    std::string doing_;
};

}  // namespace tevrano::convert
