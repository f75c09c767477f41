#include "support/ReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "support/FileSystem.h"

namespace tevrano::support {

namespace {

constexpr mode_t kPermissionBits = 0777;

[[noreturn]] void Throw(int code, const std::string& failure, const std::string& reason) {
    throw FileSystemError(code, failure + ": " + reason);
}

// What a non-regular file is called in a refusal.
const char* KindOf(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFIFO:
            return "a named pipe";
        case S_IFCHR:
        case S_IFBLK:
            return "a device";
        case S_IFSOCK:
            return "a socket";
        default:
            return "not a file";
    }
}

// Whether the target's name may be replaced. The permission bits the new file keeps from a
// replaced regular file, or -1 when there was none.
int CheckTarget(const std::string& target, const ReplaceOptions& options,
                const std::string& failure) {
    if (target.empty() || target.back() == '/')
        Throw(EISDIR, failure, std::strerror(EISDIR));
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return -1;
        Throw(errno, failure, std::strerror(errno));
    }
    if (!options.mayReplace)
        Throw(EEXIST, failure, std::strerror(EEXIST));
    if (S_ISLNK(st.st_mode))
        return -1;
    if (S_ISDIR(st.st_mode))
        Throw(EISDIR, failure, std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) {
        Throw(EINVAL, failure,
              std::string("the existing entry is ") + KindOf(st.st_mode) +
                  ", not a regular file; it is left as it is");
    }
    if (options.keepReadOnly && (st.st_mode & S_IWUSR) == 0)
        Throw(EACCES, failure, "the existing file is read-only");
    return static_cast<int>(st.st_mode & kPermissionBits);
}

// A temporary file's name: ".<target's name>" + kTemporaryMark + kTagLength letters or digits.
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kTagLength = 6;

// Six letters or digits, different in every call and every process.
std::string RandomTag() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random([] {
        std::random_device device;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
               static_cast<std::uint64_t>(now) ^ static_cast<std::uint64_t>(::getpid());
    }());
    std::string tag(kTagLength, 'x');
    for (char& c : tag)
        c = kLetters[random() % (sizeof kLetters - 1)];
    return tag;
}

// Fails unless `st` is that of a regular file, the source of a copy or a move.
void RequireRegularSource(const struct stat& st, const std::string& failure) {
    if (S_ISDIR(st.st_mode))
        Throw(EISDIR, failure, std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode))
        Throw(EINVAL, failure, "the source is not a regular file");
}

// Opens the source of a copy: a regular file.
int OpenSource(const std::string& source, const std::string& failure, struct stat& st) {
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Throw(errno, failure, std::strerror(errno));
    try {
        if (::fstat(fd, &st) != 0)
            Throw(errno, failure, std::strerror(errno));
        RequireRegularSource(st, failure);
    } catch (...) {
        ::close(fd);
        throw;
    }
    return fd;
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// `options`, with "<verb> '<source>' to '<target>'" as the start of a failure's description
// unless they name their own.
ReplaceOptions Described(const ReplaceOptions& options, const char* verb, const std::string& source,
                         const std::string& target) {
    ReplaceOptions own = options;
    if (own.failure.empty())
        own.failure = std::string(verb) + " " + Quoted(source) + " to " + Quoted(target);
    return own;
}

// The temporary files of the replacements under way, for RemoveUnfinishedReplacements.
std::mutex pendingMutex;
std::set<std::string> pending;
// Set by RemoveUnfinishedReplacements: the program is ending.
std::atomic<bool> ending{false};

// Where a thread that would start or land a replacement waits once the program is ending:
// neither the replacement nor a failure of it happens, the program ends around it.
[[noreturn]] void WaitForTheEnd() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// Makes the temporary file `path` and notes it, in one step as RemoveUnfinishedReplacements
// sees it: once that has run, no temporary file is made any more, and the calling thread
// waits for the end. The descriptor, or -1 with the system's error number in `err`.
int MakeTemporary(const std::string& path, mode_t mode, int& err) {
    {
        const std::lock_guard<std::mutex> hold(pendingMutex);
        if (!ending.load()) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            err = errno;
            if (fd >= 0) {
                // Held while it is written and until it lands: its maker still runs.
                (void)::flock(fd, LOCK_EX | LOCK_NB);
                pending.insert(path);
            }
            return fd;
        }
    }
    WaitForTheEnd();
}

void Forget(const std::string& temporary) noexcept {
    const std::lock_guard<std::mutex> hold(pendingMutex);
    pending.erase(temporary);
}

}  // namespace

void RemoveUnfinishedReplacements() noexcept {
    const std::lock_guard<std::mutex> hold(pendingMutex);
    ending.store(true);
    for (const std::string& temporary : pending)
        ::unlink(temporary.c_str());
    pending.clear();
}

FileReplacement::FileReplacement(std::string target, ReplaceOptions options)
    : target_(std::move(target)),
      failure_(options.failure.empty() ? "Cannot write " + Quoted(target_) : options.failure),
      mayReplace_(options.mayReplace) {
    if (ending.load())
        WaitForTheEnd();
    const int keptBits = CheckTarget(target_, options, failure_);
    const auto slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    // A long name is shortened, so that the temporary name fits where the target's does.
    const std::string name =
        target_.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, kLongestReplacedName);
    const mode_t mode = keptBits >= 0 ? static_cast<mode_t>(keptBits) : options.mode;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate =
            folder + "." + name + std::string(kTemporaryMark) + RandomTag();
        int err = 0;
        fd_ = MakeTemporary(candidate, mode, err);
        if (fd_ >= 0) {
            temporary_ = candidate;
            break;
        }
        if (err != EEXIST)
            Throw(err, failure_, std::strerror(err));
    }
    if (fd_ < 0)
        Throw(EEXIST, failure_, std::strerror(EEXIST));
    // The umask applied to a new file; a replaced file keeps its bits exactly.
    if (keptBits >= 0)
        SetMode(static_cast<mode_t>(keptBits));
}

FileReplacement::~FileReplacement() {
    Discard();
}

void FileReplacement::Discard() noexcept {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (heldFd_ >= 0)
        ::close(heldFd_);
    heldFd_ = -1;
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        Forget(temporary_);
    }
    temporary_.clear();
}

void FileReplacement::Fail(int code, const std::string& reason) {
    Discard();
    Throw(code, failure_, reason);
}

void FileReplacement::Write(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

void FileReplacement::CopyFrom(int sourceFd) {
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(sourceFd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, std::strerror(errno));
        }
        if (n == 0)
            return;
        Write(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
}

void FileReplacement::SetMode(mode_t mode) {
    if (::fchmod(fd_, mode & 07777) != 0)
        Fail(errno, std::strerror(errno));
}

void FileReplacement::Finish() {
    // A full disk can show itself only here, on a file system that delays its writes.
    if (::fsync(fd_) != 0 && errno != EINVAL)
        Fail(errno, std::strerror(errno));
    // Its lock stays on a descriptor of its own until it has landed.
    heldFd_ = ::dup(fd_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        Fail(errno, std::strerror(errno));
}

// Renames the temporary file over the target; 0, or the system's error number.
int FileReplacement::Land() {
    if (mayReplace_)
        return ::rename(temporary_.c_str(), target_.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS)
        return err;
    // A file system without the no-replace flag: look, then rename.
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(temporary_.c_str(), target_.c_str()) == 0 ? 0 : errno;
}

void FileReplacement::Commit() {
    Finish();
    // Landing and RemoveUnfinishedReplacements exclude each other: a temporary file is either
    // renamed into place or removed, never removed while it lands.
    int err = 0;
    {
        const std::lock_guard<std::mutex> hold(pendingMutex);
        if (ending.load())
            err = -1;
        else if ((err = Land()) == 0)
            pending.erase(temporary_);
    }
    if (err < 0)
        WaitForTheEnd();
    if (err != 0)
        Fail(err, std::strerror(err));
    temporary_.clear();
    Discard();
}

std::string ReplacedName(std::string_view name) {
    const std::size_t least = 1 + 1 + kTemporaryMark.size() + kTagLength;
    if (name.size() < least || name.front() != '.')
        return {};
    const std::string_view tag = name.substr(name.size() - kTagLength);
    const std::string_view mark =
        name.substr(name.size() - kTagLength - kTemporaryMark.size(), kTemporaryMark.size());
    const auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    if (mark != kTemporaryMark || !std::all_of(tag.begin(), tag.end(), alnum))
        return {};
    return std::string(name.substr(1, name.size() - 1 - kTemporaryMark.size() - kTagLength));
}

void RemoveAbandonedReplacements(const std::string& folder,
                                 const std::function<bool(const std::string&)>& whose) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const auto now = std::chrono::system_clock::now();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string target = ReplacedName(name);
        if (target.empty() || !whose(target))
            continue;
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // Free of its maker's lock, and not just made (its maker takes the lock at once).
        const bool abandoned = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                               now - std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) >
                                   std::chrono::seconds(2) &&
                               ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (abandoned)
            (void)::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

void ReplaceFileWithBytes(const std::string& path, std::string_view bytes,
                          const ReplaceOptions& options) {
    FileReplacement file(path, options);
    file.Write(bytes);
    file.Commit();
}

void ReplaceFileWithCopy(const std::string& source, const std::string& target,
                         const ReplaceOptions& options) {
    const ReplaceOptions own = Described(options, "Cannot copy", source, target);
    struct stat st {};
    const int in = OpenSource(source, own.failure, st);
    try {
        FileReplacement file(target, own);
        if (own.sourceBits)
            file.SetMode(st.st_mode & kPermissionBits);
        file.CopyFrom(in);
        file.Commit();
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

void ReplaceFileWithMove(const std::string& source, const std::string& target,
                         const ReplaceOptions& options) {
    const ReplaceOptions own = Described(options, "Cannot move", source, target);
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
        Throw(errno, own.failure, std::strerror(errno));
    RequireRegularSource(st, own.failure);
    (void)CheckTarget(target, own, own.failure);
    if (::rename(source.c_str(), target.c_str()) == 0)
        return;
    if (errno != EXDEV)
        Throw(errno, own.failure, std::strerror(errno));
    ReplaceFileWithCopy(source, target, own);
    // The target holds the file now; a source that cannot be removed stays behind as a copy.
    (void)::unlink(source.c_str());
}

}  // namespace tevrano::support
