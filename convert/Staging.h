// Staging of the interpreter kit: the settings file, ScriptDir, the style file and the
// movie extension, each put in place only when it is missing.
#pragma once

#include <string>
#include <vector>

namespace tevrano {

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
};

// This platform's table, in order: php.ini into the config folder, ScriptDir, the style
// file and the movie extension into ScriptDir.
std::vector<StagingRow> StagingTable(const RuntimeFolders& folders);

// Runs the table in order. A present target is left untouched. A failed copy throws
// FileSystemError at that row; the rows before it stay done. ScriptDir is created readable
// by its owner only.
void StageScriptRuntime(const RuntimeFolders& folders);

}  // namespace tevrano
