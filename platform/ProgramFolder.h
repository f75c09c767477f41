// The program folder and the program's kit: where the running executable lies, and where the
// files that ship with it (the interpreter's settings file, the style file, the movie
// extension, the help page, the data folders) are found from there.
//
// Two layouts:
// - beside the program: a build keeps everything in the executables' folder (build/bin);
// - installed: the executables in <prefix>/bin, the movie extension in the package's library
//   folder and everything else in its data folder (normally <prefix>/lib/tevrano/php and
//   <prefix>/share/tevrano). Both folders are found relative to the executable's folder, so a
//   moved prefix keeps working.
// The installed layout is the one in force when its data folder exists.
#pragma once

#include <string>

namespace tevrano::platform {

// The path of the running executable, read from /proc/self/exe, so it needs no application
// object. Throws std::runtime_error when the system cannot tell.
std::string ProgramFile();

// The folder of ProgramFile(), without a trailing "/" (empty text for the root folder, as a
// file in "/" has an empty folder). Throws std::runtime_error when the system cannot tell.
std::string ProgramFolder();

// The files of the kit, by role.
enum class KitFile {
    SettingsFile,    // php.ini, copied into the config folder
    StyleFile,       // convertcolors.php, copied into ScriptDir
    MovieExtension,  // ming.so, copied into ScriptDir
    HelpPage,        // help.html, opened by Help
};

struct ProgramKit {
    std::string programFolder;  // the executables
    std::string libraryFolder;  // the movie extension
    std::string dataFolder;     // everything else
    bool installed = false;

    // Full path of a kit file.
    std::string Path(KitFile file) const;
    // Full path of a file or folder of the data folder, by name ("artwork", say).
    std::string DataPath(const std::string& name) const;
    // The "temp" folder that start-up makes beside a program in a build; empty for an
    // installed program, whose folder belongs to the system.
    std::string TempFolder() const;
};

// The kit of a program whose executable lies in programFolder.
ProgramKit LocateKit(const std::string& programFolder);

}  // namespace tevrano::platform
