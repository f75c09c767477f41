/*
 * Wraps POSIX calls that check, create, copy, move and delete files, beside helpers that treat
 * paths as plain text. A copy or a move first settles the target's full name, then checks the
 * source and the target's folder, and only then changes anything; copied bytes go through
 * ReplaceFileWithCopy. Some failures throw FileSystemError with the errno value, others come back
 * as a reason in text or as false, and CreateFolder drops them. No state is kept between calls.
 */
#include "support/FileSystem.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "support/ReplaceFile.h"

namespace tevrano::support {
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
    // With source "/a/x.swf", "/out/" gives "/out/x.swf", while "/out/y.swf" is returned unchanged
    // and so renames the file.
    if (!destination.empty() && destination.back() == '/') {
        return destination + fs::path(source).filename().string();
    }
    return destination;
}

bool StatIs(const std::string& path, mode_t type) {
    if (path.empty())
        return false;
    struct stat st {};
    // stat follows links, so a link counts as what it points to, and a dangling link as nothing.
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
    // Empty means a bare name in the current folder or a target directly under "/", such as "/x";
    // neither has a folder text to check.
    if (folder.empty())
        return;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        Fail(errno, what, folder);
    if (!S_ISDIR(st.st_mode))
        Fail(ENOTDIR, what, folder);
}

// The system's reason why `path` cannot be looked at, or empty text; `type` is set then.
std::string StatProblem(const std::string& path, mode_t& type) {
    if (path.empty())
        return std::strerror(ENOENT);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    // Written on success only, so callers must look at the returned text before they trust the
    // type.
    type = st.st_mode & S_IFMT;
    return {};
}

// A move into another file system: a copy beside the target that takes the target's name
// only while that is free, then the source removed. A copy that breaks off (a full disk)
// leaves nothing behind in the target's folder.
void MoveAcross(const std::string& source, const std::string& target) {
    ReplaceOptions options;
    // Keeps the rule of MoveFile that a file already at the target makes the move fail.
    options.mayReplace = false;
    options.failure = "Cannot move '" + source + "' to '" + target + "'";
    ReplaceFileWithCopy(source, target, options);
    if (::unlink(source.c_str()) != 0) {
        // Saved first, because the unlink that takes the new copy away again may overwrite errno.
        // Removing the copy keeps a failed move from leaving the file in both places.
        const int err = errno;
        ::unlink(target.c_str());
        Fail(err, "Cannot move", source);
    }
}

}  // namespace

std::string WhyNotAFile(const std::string& path) {
    mode_t type = 0;
    std::string why = StatProblem(path, type);
    if (why.empty() && type != S_IFREG)
        why = type == S_IFDIR ? "it is a folder, not a file" : "it is not a file";
    return why;
}

std::string WhyNotAFolder(const std::string& path) {
    mode_t type = 0;
    std::string why = StatProblem(path, type);
    if (why.empty() && type != S_IFDIR)
        why = "it is not a folder";
    return why;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // write may take only part: if it accepts 4 of 10 bytes, the next round offers the
        // remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string UserNameOf(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r also returns 0 for an unknown uid and then leaves the result null, so both are
    // tested. The name points into the local buffer and is copied out by the return.
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_name;
    return {};
}

std::string PrivateFolderProblem(const std::string& folder) {
    const std::string named = "'" + folder + "'";
    struct stat info {};
    if (folder.empty())
        return "no folder is named";
    // lstat looks at the link itself; with stat, a link to a private folder would pass as the
    // folder.
    if (::lstat(folder.c_str(), &info) != 0)
        return named + " cannot be read: " + std::strerror(errno);
    if (S_ISLNK(info.st_mode))
        return named + " is a link, not a folder";
    if (!S_ISDIR(info.st_mode))
        return named + " is not a folder";
    if (info.st_uid != ::geteuid()) {
        const std::string name = UserNameOf(info.st_uid);
        return named + " belongs to another user (" + (name.empty() ? "" : name + ", ") + "uid " +
               std::to_string(info.st_uid) + ")";
    }
    // Any permission bit of group or others counts: 0755 leaves 055 and is reported, 0700 leaves 0
    // and passes.
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return named + " may be entered by others (mode " + mode + ")";
    }
    return {};
}

bool FileExists(const std::string& path) {
    return StatIs(path, S_IFREG);
}

bool FolderExists(const std::string& path) {
    return StatIs(path, S_IFDIR);
}

void CreateFolder(const std::string& path, fs::perms mode) {
    // The umask takes bits away from the mode: 0777 under a umask of 022 creates the folder as
    // 0755.
    if (!path.empty()) {
        (void)::mkdir(path.c_str(), static_cast<mode_t>(mode));
    }
    Pause();
}

void MakeFolderPrivate(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    // Only the nine permission bits are compared, and a folder already at 0700 is not touched.
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
        Fail(errno, "Cannot make the folder private", path);
}

void CopyFileToFolder(const std::string& source, const std::string& destination) {
    const std::string target = TargetPath(source, destination);
    RequireSourceFile("Cannot copy", source);
    RequireFolder("Cannot copy into", target);
    ReplaceOptions options;
    // The copy need not stay read-only when its source is.
    options.keepReadOnly = false;
    ReplaceFileWithCopy(source, target, options);
}

void MoveFile(const std::string& source, const std::string& destination) {
    const std::string target = TargetPath(source, destination);
    RequireSourceFile("Cannot move", source);
    RequireFolder("Cannot move into", target);
    // RENAME_NOREPLACE makes the check for an existing target and the rename one step in the
    // kernel.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        const int err = errno;
        if (err == EEXIST)
            Fail(EEXIST, "Cannot move '" + source + "' to", target);
        // These three codes still leave a way to move the file: EXDEV means another file system,
        // EINVAL a flag the file system does not support, ENOSYS a kernel without the call. Any
        // other error is final.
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
            MoveAcross(source, target);
        }
    }
    Pause();
}

void DeleteFile(const std::string& path) {
    struct stat st {};
    if (path.empty())
        Fail(ENOENT, "Cannot delete", path);
    // A link is judged and removed as itself, so its target stays.
    if (::lstat(path.c_str(), &st) != 0)
        Fail(errno, "Cannot delete", path);
    if (S_ISDIR(st.st_mode))
        Fail(EISDIR, "Cannot delete", path);
    // unlink asks for write permission on the folder, not on the file, so without this test a
    // read-only file would be deleted.
    if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        throw FileSystemError(EACCES, "Cannot delete '" + path + "': the file is read-only");
    }
    if (::unlink(path.c_str()) != 0)
        Fail(errno, "Cannot delete", path);
    Pause();
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/')
        return path;
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    if (ec)
        return path;
    // At the root the folder text is dropped, so "x" becomes "/x" and not "//x".
    return (cwd == "/" ? "" : cwd) + "/" + path;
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
    // Cuts at the first dot: "/out/show.v2.pdf" gives "show", and "/out/.profile" gives empty
    // text.
    return d == std::string::npos ? name : name.substr(0, d);
}

}  // namespace tevrano::support
