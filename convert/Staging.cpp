#include "convert/Staging.h"

#include <cerrno>
#include <filesystem>

#include "platform/ProgramFolder.h"
#include "support/FileSystem.h"

namespace tevrano {

std::vector<StagingRow> StagingTable(const RuntimeFolders& f) {
    using A = StagingRow::Action;
    using platform::KitFile;
    const platform::ProgramKit kit = platform::LocateKit(f.programFolder);
    return {
        {A::CopyFile, f.configFolder + "/php.ini", kit.Path(KitFile::SettingsFile),
         f.configFolder + "/"},
        {A::CreateFolder, f.scriptDir, {}, {}},
        {A::CopyFile, f.scriptDir + "/convertcolors.php", kit.Path(KitFile::StyleFile),
         f.scriptDir + "/"},
        {A::CopyFile, f.scriptDir + "/ming.so", kit.Path(KitFile::MovieExtension),
         f.scriptDir + "/"},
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
