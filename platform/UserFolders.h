// The per-user folders: those of the conversion (the interpreter folder ScriptDir, the folder
// of the interpreter's settings file, the cache of what the office may keep) and the runtime
// folder of the single-copy check.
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

// The runtime folder of this user, where the single-copy lock and the hand-over socket lie:
// the one Qt names ($XDG_RUNTIME_DIR, else <temp>/runtime-<user name>, which Qt makes for the
// owner alone when it is missing), and only when it is a private folder of this user (see
// PrivateFolderProblem). There is no shared stand-in: a folder that another user made first,
// or that others may enter, is refused, and `problem` says why.
struct RuntimeFolder {
    std::string path;     // empty when refused
    std::string problem;  // then why, naming the folder
};
RuntimeFolder UserRuntimeFolder();

}  // namespace tevrano::platform
