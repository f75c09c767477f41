#include "support/FileSystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

namespace tevrano {
namespace fs = std::filesystem;

namespace {

void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

[[noreturn]] void Fail(int code, const std::string& what, const std::string& path) {
    throw FileSystemError(code, what + " '" + path + "': " + std::strerror(code));
}

// Where a copy or a move into `destination` puts `source`.
std::string TargetPath(const std::string& source, const std::string& destination) {
    if (!destination.empty() && destination.back() == '/') {
        return destination + fs::path(source).filename().string();
    }
    return destination;
}

bool StatIs(const std::string& path, mode_t type) {
    if (path.empty())
        return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    return (st.st_mode & S_IFMT) == type;
}

void RequireSourceFile(const std::string& what, const std::string& source) {
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0)
        Fail(errno, what, source);
    if (S_ISDIR(st.st_mode))
        Fail(EISDIR, what, source);
}

void RequireFolder(const std::string& what, const std::string& target) {
    const std::string folder = FolderOfPath(target);
    if (!folder.empty() && !FolderExists(folder))
        Fail(ENOENT, what, folder);
}

}  // namespace

bool FileExists(const std::string& path) {
    return StatIs(path, S_IFREG);
}

bool FolderExists(const std::string& path) {
    return StatIs(path, S_IFDIR);
}

void CreateFolder(const std::string& path, fs::perms mode) {
    if (!path.empty()) {
        (void)::mkdir(path.c_str(), static_cast<mode_t>(mode));
    }
    Pause();
}

void CopyFileToFolder(const std::string& source, const std::string& destination) {
    const std::string target = TargetPath(source, destination);
    RequireSourceFile("Cannot copy", source);
    RequireFolder("Cannot copy into", target);
    std::error_code ec;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec)
        Fail(ec.value(), "Cannot copy '" + source + "' to", target);
}

void MoveFile(const std::string& source, const std::string& destination) {
    const std::string target = TargetPath(source, destination);
    RequireSourceFile("Cannot move", source);
    RequireFolder("Cannot move into", target);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        const int err = errno;
        if (err == EEXIST)
            Fail(EEXIST, "Cannot move '" + source + "' to", target);
        if (err != EXDEV && err != EINVAL && err != ENOSYS) {
            Fail(err, "Cannot move '" + source + "' to", target);
        }
        if (err != EXDEV) {
            // A file system without the no-replace flag: check, then rename.
            if (fs::exists(fs::symlink_status(target))) {
                Fail(EEXIST, "Cannot move '" + source + "' to", target);
            }
            if (::rename(source.c_str(), target.c_str()) != 0) {
                Fail(errno, "Cannot move '" + source + "' to", target);
            }
        } else {
            // Another file system: copy without replacing, then remove the source.
            std::error_code ec;
            fs::copy_file(source, target, fs::copy_options::none, ec);
            if (ec) {
                // A copy that broke off (a full disk) leaves no partial file behind; a file
                // that was there before stays.
                if (ec != std::errc::file_exists) {
                    std::error_code ignored;
                    fs::remove(target, ignored);
                }
                Fail(ec.value(), "Cannot move '" + source + "' to", target);
            }
            if (::unlink(source.c_str()) != 0) {
                const int unlinkErr = errno;
                fs::remove(target, ec);
                Fail(unlinkErr, "Cannot move", source);
            }
        }
    }
    Pause();
}

void DeleteFile(const std::string& path) {
    struct stat st {};
    if (path.empty())
        Fail(ENOENT, "Cannot delete", path);
    if (::lstat(path.c_str(), &st) != 0)
        Fail(errno, "Cannot delete", path);
    if (S_ISDIR(st.st_mode))
        Fail(EISDIR, "Cannot delete", path);
    if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        throw FileSystemError(EACCES, "Cannot delete '" + path + "': the file is read-only");
    }
    if (::unlink(path.c_str()) != 0)
        Fail(errno, "Cannot delete", path);
    Pause();
}

std::string FolderOfPath(const std::string& path) {
    const auto p = path.rfind('/');
    if (p == std::string::npos)
        return {};
    return path.substr(0, p);
}

std::string BaseNameOfPath(const std::string& path) {
    const auto b = path.rfind('/');
    if (b == std::string::npos)
        return {};
    const std::string name = path.substr(b + 1);
    const auto d = name.find('.');
    return d == std::string::npos ? name : name.substr(0, d);
}

}  // namespace tevrano
