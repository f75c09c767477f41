// The single-copy check: a per-user lock file in the runtime folder
// (QStandardPaths::RuntimeLocation, normally $XDG_RUNTIME_DIR).
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace tevrano::platform {

class SingleCopyLock {
  public:
    // The lock file of this user: <runtime folder>/tevrano.lock.
    static QString DefaultLockPath();

    // Uses DefaultLockPath() when lockPath is empty. Does not take the lock yet.
    explicit SingleCopyLock(const QString& lockPath = QString());
    ~SingleCopyLock();
    SingleCopyLock(const SingleCopyLock&) = delete;
    SingleCopyLock& operator=(const SingleCopyLock&) = delete;

    // Tries once to take the lock, without waiting. Returns false only when a running copy
    // of the program holds it. A lock left behind by a copy that has died is taken over.
    // When the lock cannot be made at all (no runtime folder, no rights), the check cannot
    // tell and lets the program start: true, with Held() false.
    bool TryAcquire();
    // True while this object holds the lock; it is released by the destructor.
    bool Held() const;
    const QString& LockPath() const { return path_; }

  private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace tevrano::platform
