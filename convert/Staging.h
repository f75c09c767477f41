// Staging of the interpreter kit: the settings file, ScriptDir, the style file and the
// movie extension, each put in place when it is missing; the style file and the extension
// also when they differ from the program's own copies (a damaged copy, or one of an older
// build). Every copy lands by rename, so a failed one (a full disk) leaves no part of a file.
#pragma once

#include <string>
#include <vector>

namespace tevrano::convert {

// The folders that the conversion works with.
struct RuntimeFolders {
    std::string programFolder;  // the program's folder; its kit is found from it (LocateKit)
    std::string configFolder;   // the interpreter's settings file goes here
    std::string scriptDir;      // ScriptDir: the extension, the style file, pictures, script
};

// One row of the staging table: when `target` is missing, either copy `source` into
// `destinationFolder` ("folder/") or create the folder `target`.
struct StagingRow {
    enum class Action { CopyFile, CreateFolder };
    Action action;
    std::string target;
    std::string source;             // CopyFile only
    std::string destinationFolder;  // CopyFile only, ends in "/"
    // CopyFile only: also copy when the target's bytes differ from the source's. Not for the
    // settings file, which the user may have edited.
    bool replaceWhenDifferent = false;
};

// This platform's table, in order: php.ini into the config folder, ScriptDir, the style
// file and the movie extension into ScriptDir.
std::vector<StagingRow> StagingTable(const RuntimeFolders& folders);

// Runs the table in order. A present target is left untouched, unless its row replaces it
// when it differs from its source (and the source is there). A failed copy throws
// FileSystemError at that row; the rows before it stay done. The config folder and ScriptDir
// are made readable by their owner only, whatever their mode was; a folder whose mode cannot
// be set (another user's) is a failure.
void StageScriptRuntime(const RuntimeFolders& folders);

}  // namespace tevrano::convert
