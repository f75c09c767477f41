// The locks that keep conversions apart: the interpreter folder's ("<ScriptDir>.lock", which
// stays) and an output folder's (".tevrano.lock" in it, there only while it is held), so that
// two conversions never mix their outputs in one folder. Both are exclusive locks (flock) on
// a file, taken by every conversion of every program of this system; a second conversion
// waits for the first and says so through its host.
#pragma once

#include <stdexcept>
#include <stop_token>
#include <string>

#include "convert/ConversionHost.h"

namespace tevrano::convert {

// A lock that cannot be taken; the description names the file and the reason, `code()` is
// the system's error number.
class LockError : public std::runtime_error {
  public:
    LockError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

// Holds an exclusive lock on a file for as long as it lives. A lock that cannot be taken (the
// file cannot be made or opened, the file system refuses locks) throws LockError: a
// conversion never runs unlocked. While another holds it, "Waiting for another conversion to
// finish (<file> is locked)" goes to the host's progress once, and the wait ends when the lock
// is free or a stop is asked (then held() is false).
//
// With `removeAfter` the file is removed when the lock is let go, while it is still held, so
// that it leaves no trace in the folder; a lock taken on a file that its holder removed
// meanwhile is taken again on the file now at that name. A link at that name is refused.
class ConversionLock {
  public:
    ConversionLock(const std::string& path, bool removeAfter, ConversionHost& host,
                   const std::stop_token& stop);
    ~ConversionLock();
    ConversionLock(const ConversionLock&) = delete;
    ConversionLock& operator=(const ConversionLock&) = delete;

    bool held() const { return fd_ >= 0; }

  private:
    [[noreturn]] void Fail(int code);
    std::string path_;
    bool removeAfter_;
    int fd_ = -1;
};

// Removes the files of the locks held with `removeAfter`, for a program that is about to end
// on a signal (the locks themselves end with the program).
void RemoveHeldLockFiles() noexcept;

// The lock file that guards an output folder: "<folder>/.tevrano.lock".
std::string OutputFolderLockFile(const std::string& folder);

// Whether the lock of an output folder failed because nothing can be made in the folder (no
// permission, a read-only or a pseudo file system): a conversion then writes nothing there
// either, so it goes on unlocked and fails where it would write.
bool NothingCanBeWritten(const LockError& e);

}  // namespace tevrano::convert
