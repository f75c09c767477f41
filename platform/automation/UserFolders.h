// The per-user folders of the conversion: the interpreter folder (ScriptDir) and the folder
// of the interpreter's settings file.
#pragma once

#include <string>

namespace tevrano::platform {

// ScriptDir: <data home>/tevrano/php (normally ~/.local/share/tevrano/php). Makes sure that
// its parent exists and is readable by the owner only, whatever its mode was; ScriptDir
// itself is made (and made private) by the staging. Empty text when the data home is
// unknown.
std::string ScriptDir();

// <config home>/tevrano (normally ~/.config/tevrano), made to exist and readable by the
// owner only, whatever its mode was. Empty text when the config home is unknown.
std::string ConfigFolder();

}  // namespace tevrano::platform
