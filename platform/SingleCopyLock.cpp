#include "platform/SingleCopyLock.h"

#include <QDir>
#include <QStandardPaths>

namespace tevrano::platform {

QString SingleCopyLock::DefaultLockPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    return folder + QStringLiteral("/tevrano.lock");
}

SingleCopyLock::SingleCopyLock(const QString& lockPath)
    : path_(lockPath.isEmpty() ? DefaultLockPath() : lockPath) {}

SingleCopyLock::~SingleCopyLock() = default;

bool SingleCopyLock::TryAcquire() {
    if (Held()) {
        return true;
    }
    lock_ = std::make_unique<QLockFile>(path_);
    // The program runs for hours: its lock never goes stale by age, only when the process
    // that wrote it no longer runs (QLockFile checks the recorded process id).
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        return true;
    }
    const QLockFile::LockError error = lock_->error();
    lock_.reset();
    return error != QLockFile::LockFailedError;
}

bool SingleCopyLock::Held() const {
    return lock_ && lock_->isLocked();
}

}  // namespace tevrano::platform
