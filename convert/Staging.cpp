/*
 * Puts the interpreter's files where a conversion needs them, copying what is missing or, for some
 * files, out of date. StageScriptRuntime checks the folder names and then walks the rows of
 * StagingTable in order. For each file row NeedsCopy decides, comparing the two files byte by byte
 * through SameContent where the row allows a replacement. Nothing is remembered between runs: each
 * one judges by what is on the disk.
 */
#include "convert/Staging.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/ProgramFolder.h"
#include "support/FileSystem.h"

namespace tevrano::convert {

namespace {

// Whether two files hold the same bytes; a file that cannot be read differs from any.
bool SameContent(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    // The sizes come first, so that files of different length are told apart without being read.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    std::ifstream ina(a, std::ios::binary);
    std::ifstream inb(b, std::ios::binary);
    if (!ina || !inb)
        return false;
    std::vector<char> bufa(64 * 1024);
    std::vector<char> bufb(bufa.size());
    for (;;) {
        ina.read(bufa.data(), static_cast<std::streamsize>(bufa.size()));
        inb.read(bufb.data(), static_cast<std::streamsize>(bufb.size()));
        const auto na = ina.gcount();
        // Unequal counts mean that one file ended or failed sooner, as when it changed after the
        // size check.
        if (na != inb.gcount() || !std::equal(bufa.begin(), bufa.begin() + na, bufb.begin()))
            return false;
        // Two files of 65,536 bytes fill the buffers without reaching their end; the next round
        // reads 0 bytes and settles it.
        if (na == 0 || ina.eof() || inb.eof())
            return ina.eof() && inb.eof() && !ina.bad() && !inb.bad();
    }
}

bool NeedsCopy(const StagingRow& row) {
    if (!support::FileExists(row.target))
        return true;
    // A missing source does no harm while its target exists.
    return row.replaceWhenDifferent && support::FileExists(row.source) &&
           !SameContent(row.source, row.target);
}

}  // namespace

std::vector<StagingRow> StagingTable(const RuntimeFolders& f) {
    using A = StagingRow::Action;
    using platform::KitFile;
    const platform::ProgramKit kit = platform::LocateKit(f.programFolder);
    // ScriptDir's row must stay ahead of the two rows that copy into that folder.
    return {
        {A::CopyFile, f.configFolder + "/php.ini", kit.Path(KitFile::SettingsFile),
         f.configFolder + "/", false},
        {A::CreateFolder, f.scriptDir, {}, {}, false},
        {A::CopyFile, f.scriptDir + "/convertcolors.php", kit.Path(KitFile::StyleFile),
         f.scriptDir + "/", true},
        {A::CopyFile, f.scriptDir + "/ming.so", kit.Path(KitFile::MovieExtension),
         f.scriptDir + "/", true},
    };
}

void StageScriptRuntime(const RuntimeFolders& folders) {
    // Without its folders the table would name files in the root folder.
    if (folders.programFolder.empty() || folders.configFolder.empty() || folders.scriptDir.empty())
        throw support::FileSystemError(ENOENT, "The folders for the interpreter files are unknown");
    // Done before the rows, so that the folder is already private when php.ini arrives; no row
    // creates this folder.
    support::MakeFolderPrivate(folders.configFolder);
    for (const StagingRow& row : StagingTable(folders)) {
        if (row.action == StagingRow::Action::CreateFolder) {
            if (!support::FolderExists(row.target))
                support::CreateFolder(row.target, std::filesystem::perms::owner_all);
            // Also for a folder that was there before, whose mode may be wider.
            support::MakeFolderPrivate(row.target);
        } else if (NeedsCopy(row)) {
            support::CopyFileToFolder(row.source, row.destinationFolder);
        }
    }
}

}  // namespace tevrano::convert
