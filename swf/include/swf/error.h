#pragma once

#include <stdexcept>

namespace tevrano::swf {

// Every failure of the movie library: bad input, limits of the format, write errors. The
// message is meant for the person who wrote the script.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tevrano::swf
