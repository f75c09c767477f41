// The program folder: the folder that holds the running executable (and, beside it, the
// help page, the interpreter kit and the "temp" folder).
#pragma once

#include <string>

namespace tevrano::platform {

// The folder of the running executable, without a trailing "/" (empty text for the root
// folder, as a file in "/" has an empty folder). Read from /proc/self/exe, so it needs no
// application object. Throws std::runtime_error when the system cannot tell.
std::string ProgramFolder();

}  // namespace tevrano::platform
