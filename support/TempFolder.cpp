#include "support/TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "support/FileSystem.h"

namespace tevrano {

namespace {

// `pattern` as a writable, NUL-ended buffer for mkdtemp and mkstemp.
std::vector<char> Buffer(const std::string& pattern) {
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return buf;
}

}  // namespace

std::string TemporaryFolderRoot() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && tmp[0] == '/') {
        std::string root = tmp;
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        struct stat st {};
        if (::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return root;
    }
    return "/tmp";
}

std::string MakeTemporaryFolder(const std::string& prefix) {
    return MakeTemporaryFolderIn(TemporaryFolderRoot(), prefix);
}

std::string MakeTemporaryFolderIn(const std::string& root, const std::string& prefix) {
    std::vector<char> name = Buffer((root == "/" ? "" : root) + "/" + prefix + "XXXXXX");
    if (::mkdtemp(name.data()) == nullptr) {
        const int err = errno;
        throw FileSystemError(
            err, "Cannot make a temporary folder in '" + root + "': " + std::strerror(err));
    }
    return name.data();
}

void RemoveFolderTree(const std::string& folder) {
    if (folder.empty())
        return;
    std::error_code ec;
    for (int i = 0; i < 20 && std::filesystem::exists(std::filesystem::symlink_status(folder, ec));
         ++i)
        std::filesystem::remove_all(folder, ec);
}

RunFolder::RunFolder(const std::string& prefix) {
    try {
        path_ = MakeTemporaryFolder(prefix);
    } catch (const FileSystemError&) {
    }
}

void RunFolder::Remove() {
    RemoveFolderTree(path_);
    path_.clear();
}

ScratchFile::ScratchFile(const std::string& prefix) {
    const std::string root = TemporaryFolderRoot();
    std::vector<char> name = Buffer((root == "/" ? "" : root) + "/" + prefix + "XXXXXX");
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw FileSystemError(
            err, "Cannot make a temporary file in '" + root + "': " + std::strerror(err));
    }
    ::close(fd);
    path_ = name.data();
}

ScratchFile::~ScratchFile() {
    ::unlink(path_.c_str());
}

}  // namespace tevrano
