#include "convert/Staging.h"

#include <cerrno>
#include <filesystem>

#include "support/FileSystem.h"

namespace tevrano {

std::vector<StagingRow> StagingTable(const RuntimeFolders& f) {
    using A = StagingRow::Action;
    const std::string kit = f.programFolder + "/";
    return {
        {A::CopyFile, f.configFolder + "/php.ini", kit + "php.ini", f.configFolder + "/"},
        {A::CreateFolder, f.scriptDir, {}, {}},
        {A::CopyFile, f.scriptDir + "/convertcolors.php", kit + "convertcolors.php",
         f.scriptDir + "/"},
        {A::CopyFile, f.scriptDir + "/ming.so", kit + "ming.so", f.scriptDir + "/"},
    };
}

void StageScriptRuntime(const RuntimeFolders& folders) {
    // Without its folders the table would name files in the root folder.
    if (folders.programFolder.empty() || folders.configFolder.empty() || folders.scriptDir.empty())
        throw FileSystemError(ENOENT, "The folders for the interpreter files are unknown");
    for (const StagingRow& row : StagingTable(folders)) {
        if (row.action == StagingRow::Action::CreateFolder) {
            if (!FolderExists(row.target))
                CreateFolder(row.target, std::filesystem::perms::owner_all);
        } else if (!FileExists(row.target)) {
            CopyFileToFolder(row.source, row.destinationFolder);
        }
    }
}

}  // namespace tevrano
