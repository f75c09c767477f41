// The per-user folders of the conversion: the interpreter folder (ScriptDir), the folder
// of the interpreter's settings file, and the cache of what the office may keep.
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

// <cache home>/tevrano (normally ~/.cache/tevrano), made to exist and readable by the owner
// only: what may be lost at any time (the office's prepared extension state). Empty text when
// the cache home is unknown.
std::string CacheFolder();

}  // namespace tevrano::platform
