/*
 * Takes an exclusive flock in the constructor, retrying until it is free or a stop is asked, and
 * lets it go in the destructor. Files to be removed afterwards are also listed in a process-wide
 * set behind a mutex. Whichever takes a path off that set, the destructor or RemoveHeldLockFiles,
 * unlinks the file.
 */
#include "convert/ConversionLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace tevrano::convert {
namespace {

// The files of the locks held with removeAfter, for RemoveHeldLockFiles.
std::mutex heldMutex;
std::set<std::string> heldFiles;

}  // namespace

void RemoveHeldLockFiles() noexcept {
    const std::lock_guard<std::mutex> hold(heldMutex);
    for (const std::string& path : heldFiles)
        (void)::unlink(path.c_str());
    heldFiles.clear();
}

ConversionLock::ConversionLock(const std::string& path, bool removeAfter, ConversionHost& host,
                               const std::stop_token& stop)
    : path_(path), removeAfter_(removeAfter) {
    if (path.empty())
        return;
    bool said = false;
    for (;;) {
        // The lock belongs to the open file description, so without O_CLOEXEC a program started
        // meanwhile could inherit the descriptor and keep the lock after this object is gone.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (removeAfter ? O_NOFOLLOW : 0),
                     0600);
        if (fd_ < 0)
            Fail(errno);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                Fail(errno);
            if (stop.stop_requested()) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            if (!said) {
                host.Progress(
                    {ConversionPhase::WaitingForLock, 0, 0,
                     "Waiting for another conversion to finish (" + path + " is locked)"});
                said = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!removeAfter)
            return;
        // The holder before may have removed the file: then the lock is on a file that no
        // longer has the name, and the name's own is to be taken.
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd_, &locked) != 0)
            Fail(errno);
        // Say a waiter opened inode 7, its holder unlinked it and another conversion created inode
        // 8: the waiter's lock on 7 excludes nobody, so it closes it and opens the name again.
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
            named.st_ino == locked.st_ino) {
            const std::lock_guard<std::mutex> hold(heldMutex);
            heldFiles.insert(path);
            return;
        }
        ::close(fd_);
        fd_ = -1;
    }
}

ConversionLock::~ConversionLock() {
    if (fd_ < 0)
        return;
    if (removeAfter_) {
        const std::lock_guard<std::mutex> hold(heldMutex);
        // Unlinking comes before the close, while the lock still keeps others out. A path already
        // off the set is left alone, since the name may by now be another conversion's file.
        if (heldFiles.erase(path_) != 0)
            (void)::unlink(path_.c_str());
    }
    ::close(fd_);
}

void ConversionLock::Fail(int code) {
    // The constructor throws through here, so the destructor will not run to close the descriptor.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    throw LockError(
        code, "Cannot lock '" + path_ + "' against other conversions: " + std::strerror(code));
}

std::string OutputFolderLockFile(const std::string& folder) {
    return folder + "/.tevrano.lock";
}

bool NothingCanBeWritten(const LockError& e) {
    return e.code() == EACCES || e.code() == EPERM || e.code() == EROFS || e.code() == ENOENT;
}

}  // namespace tevrano::convert
