// Stopping a conversion: the window asks for it from its own thread (the user closed it
// during a run); the conversion's thread sees it where a phase can end without leaving
// anything behind, and never after it in the output folder.
#pragma once

#include <stdexcept>

#include "platform/Process.h"

namespace tevrano::convert {

class ConversionStopped : public std::runtime_error {
  public:
    ConversionStopped() : std::runtime_error("The conversion was stopped") {}
};

// Throws ConversionStopped when a stop was asked of the conversion running on this thread
// (the stop of its platform::StopScope, which also ends the processes it runs).
inline void ThrowIfStopped() {
    if (platform::CurrentStop().stop_requested())
        throw ConversionStopped();
}

}  // namespace tevrano::convert
