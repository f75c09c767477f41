// The per-user folders of the conversion: the interpreter folder (ScriptDir) and the folder
// of the interpreter's settings file.
#pragma once

#include <string>

namespace tevrano::platform {

// ScriptDir: <data home>/tevrano/php (normally ~/.local/share/tevrano/php). Makes sure that
// its parent exists, created readable by the owner only; ScriptDir itself is made by the
// staging. Empty text when the data home is unknown.
std::string ScriptDir();

// <config home>/tevrano (normally ~/.config/tevrano), made to exist (readable by the owner
// only) when missing. Empty text when the config home is unknown.
std::string ConfigFolder();

}  // namespace tevrano::platform
