// The error of the late-bound automation objects (Automation.h).
#pragma once

#include <stdexcept>

namespace tevrano::automation {

// A failed automation call or object creation; the description says what went wrong.
class AutomationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tevrano::automation
