#include "platform/SingleCopyLock.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <chrono>
#include <cstring>
#include <thread>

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

// The hand-over channel.

namespace {

constexpr char kRequestHeader[] = "tevrano-open 1\n";

bool SocketAddress(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || static_cast<size_t>(name.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    return true;
}

bool PeerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) &&
           peer.uid == ::geteuid();
}

bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done,
                                 static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

}  // namespace

QString DefaultHandOverPath() {
    return HandOverPathIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
}

QString HandOverPathIn(const QString& folder) {
    struct stat info {};
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &info) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        return QString();
    }
    const QString path = folder + QStringLiteral("/tevrano.socket");
    sockaddr_un address{};
    return SocketAddress(path, address) ? path : QString();
}

HandOverServer::HandOverServer(QObject* parent) : QObject(parent) {}

HandOverServer::~HandOverServer() {
    while (!connections_.empty()) {
        Drop(connections_.begin()->first);
    }
    if (listenFd_ >= 0) {
        listenNotifier_.reset();
        ::close(listenFd_);
        ::unlink(QFile::encodeName(path_).constData());
    }
}

bool HandOverServer::Listen(const QString& socketPath) {
    sockaddr_un address{};
    if (listenFd_ >= 0 || !SocketAddress(socketPath, address)) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // Owner-only from the start: the socket file is made under this mask.
    const mode_t oldMask = ::umask(077);
    ::unlink(address.sun_path);
    const bool bound =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::umask(oldMask);
    if (!bound || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    listenFd_ = fd;
    path_ = socketPath;
    listenNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(listenNotifier_.get(), &QSocketNotifier::activated, this, [this] { Accept(); });
    return true;
}

void HandOverServer::Accept() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (!PeerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        Connection& connection = connections_[fd];
        connection.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(connection.notifier.get(), &QSocketNotifier::activated, this,
                [this, fd] { Read(fd); });
        Read(fd);
    }
}

void HandOverServer::Read(int fd) {
    auto found = connections_.find(fd);
    if (found == connections_.end()) {
        return;
    }
    QByteArray& bytes = found->second.bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n > 0) {
            bytes.append(buffer, n);
            if (bytes.size() > kMaxHandOverBytes + qsizetype(sizeof(kRequestHeader))) {
                Drop(fd);
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;  // more to come
        }
        if (n < 0) {
            Drop(fd);  // a broken connection: the name may be cut short
            return;
        }
        break;  // the end of the request
    }
    const QByteArray request = bytes;
    const bool complete = request.startsWith(kRequestHeader);
    Drop(fd);
    const QByteArray name = request.mid(qsizetype(sizeof(kRequestHeader)) - 1);
    if (complete && !name.isEmpty() && !name.contains('\0')) {
        emit FileHandedOver(QFile::decodeName(name));
    }
}

void HandOverServer::Drop(int fd) {
    auto found = connections_.find(fd);
    if (found == connections_.end()) {
        return;
    }
    found->second.notifier.reset();
    connections_.erase(found);
    ::close(fd);
}

bool HandOverToRunningCopy(const QString& socketPath, const QString& file, int patienceMs) {
    sockaddr_un address{};
    const QByteArray name = QFile::encodeName(file);
    if (!SocketAddress(socketPath, address) || name.isEmpty() || name.size() > kMaxHandOverBytes) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            const bool sent = PeerIsThisUser(fd) && WriteAll(fd, kRequestHeader + name) &&
                              ::shutdown(fd, SHUT_WR) == 0;
            ::close(fd);
            return sent;
        }
        const int error = errno;
        ::close(fd);
        // No socket yet, or a leftover that nobody listens on: the running copy may be
        // starting. Anything else will not mend itself.
        if ((error != ENOENT && error != ECONNREFUSED && error != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace tevrano::platform
