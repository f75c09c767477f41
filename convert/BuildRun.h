// The build run and the output pickup: runs the interpreter on "output.php" in ScriptDir,
// then moves the new "output.swf" into the output folder and removes the script.
#pragma once

#include <functional>
#include <string>

#include "convert/BuildError.h"

namespace tevrano::convert {

struct BuildRunPaths {
    std::string scriptDir;     // holds output.php; the interpreter runs here
    std::string configFolder;  // holds the interpreter's php.ini
    std::string outputFolder;  // receives output.swf
};

// `php -c <config>/php.ini output.php` in ScriptDir, started without a shell and waited for
// without a time limit. The new movie replaces "output.swf" in the output folder in one
// rename (moved beside it first when the folder lies on another file system), so the old
// movie stays byte for byte until the whole new one takes its name, and conversions into one
// folder at once each end with a whole movie there. When the interpreter makes none, the old
// movie stays and BuildError says so (and names the settings file when that no longer loads
// the movie extension). An old movie without write permission for its owner is kept, and the
// new one waits in ScriptDir. An output folder that is ScriptDir itself keeps the new movie.
// Throws BuildError; a stop asked of this thread's conversion ends the interpreter
// (BuildError) or, once it has ended, keeps the new movie out of the output folder
// (ConversionStopped).
void RunBuildAndPickup(const BuildRunPaths& paths,
                       const std::function<void(const std::string&)>& progress = {});

}  // namespace tevrano::convert
