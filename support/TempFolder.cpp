#include "support/TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
    const std::string root = TemporaryFolderRoot();
    std::vector<char> name = Buffer((root == "/" ? "" : root) + "/" + prefix + "XXXXXX");
    if (::mkdtemp(name.data()) == nullptr) {
        const int err = errno;
        throw FileSystemError(
            err, "Cannot make a temporary folder in '" + root + "': " + std::strerror(err));
    }
    return name.data();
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
