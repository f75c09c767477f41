/*
 * Takes a per-user lock through QLockFile and passes a file name between two processes over a Unix
 * stream socket. On the receiving side a socket notifier calls Accept, which enters each
 * connection in connections_; Read gathers its bytes until the sender closes its writing end, then
 * emits FileHandedOver. DropLate and Drop remove entries from the same map, so a reference into it
 * must not outlive a call that may drop. The server's sockets are non-blocking and driven by the
 * Qt event loop, while HandOverToRunningCopy blocks its calling thread up to a deadline. The lock
 * has to be held before Listen, because Listen unlinks whatever has the socket's name.
 */
#include "platform/SingleCopyLock.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/UserFolders.h"
#include "support/FileSystem.h"

namespace tevrano::platform {

QString SingleCopyLock::DefaultLockPath(QString* why) {
    const RuntimeFolder folder = UserRuntimeFolder();
    if (folder.path.empty()) {
        if (why != nullptr) {
            *why = QFile::decodeName(QByteArray::fromStdString(folder.problem));
        }
        return QString();
    }
    return QFile::decodeName(QByteArray::fromStdString(folder.path)) +
           QStringLiteral("/tevrano.lock");
}

SingleCopyLock::SingleCopyLock(const QString& lockPath) : path_(lockPath) {
    if (path_.isEmpty()) {
        path_ = DefaultLockPath(&problem_);
    }
}

SingleCopyLock::~SingleCopyLock() = default;

// True means "go on starting", not "the lock is held": a caller that needs the lock itself, as
// Listen does, must also ask Held().
bool SingleCopyLock::TryAcquire() {
    if (Held()) {
        return true;
    }
    if (path_.isEmpty()) {
        return true;  // no private runtime folder: Problem() says why
    }
    lock_ = std::make_unique<QLockFile>(path_);
    // The program runs for hours: its lock never goes stale by age, only when the process
    // that wrote it no longer runs (QLockFile checks the recorded process id).
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        return true;
    }
    // The error is read before the reset, since it lives in the QLockFile. The reset keeps lock_
    // empty after a failure, so a later call starts with a fresh object.
    const QLockFile::LockError error = lock_->error();
    lock_.reset();
    if (error == QLockFile::LockFailedError) {
        return false;
    }
    problem_ = QStringLiteral("the lock file '") + path_ + QStringLiteral("' cannot be made");
    return true;
}

bool SingleCopyLock::Held() const {
    return lock_ && lock_->isLocked();
}

// The hand-over channel.

namespace {

constexpr char kRequestHeader[] = "tevrano-open 1\n";

// Fills in a Unix socket address, or returns false when the name does not fit. The name must be
// shorter than sun_path so that one zero byte from the cleared structure still ends it: with the
// 108 bytes of Linux, 107 fit and 108 are refused. Listen relies on that zero when it passes
// sun_path to unlink.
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

// The kernel supplies these credentials, so the other process cannot choose them. A failed query
// or a result of another size counts as a different user.
bool PeerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) &&
           peer.uid == ::geteuid();
}

}  // namespace

QString DefaultHandOverPath() {
    // A refused runtime folder has an empty path, which HandOverPathIn turns into empty text.
    return HandOverPathIn(QFile::decodeName(QByteArray::fromStdString(UserRuntimeFolder().path)));
}

QString HandOverPathIn(const QString& folder) {
    if (folder.isEmpty() ||
        !support::PrivateFolderProblem(QFile::encodeName(folder).toStdString()).empty()) {
        return QString();
    }
    const QString path = folder + QStringLiteral("/tevrano.socket");
    sockaddr_un address{};
    return SocketAddress(path, address) ? path : QString();
}

HandOverServer::HandOverServer(QObject* parent) : QObject(parent) {}

HandOverServer::~HandOverServer() {
    // Drop erases the entry, so the loop takes the first one afresh each time instead of walking
    // the map.
    while (!connections_.empty()) {
        Drop(connections_.begin()->first);
    }
    // Only a server that did listen removes the socket file; one whose Listen failed or was never
    // called leaves the path alone. The notifier goes before its descriptor is closed, so that it
    // never watches a closed or reused number.
    if (listenFd_ >= 0) {
        listenNotifier_.reset();
        ::close(listenFd_);
        ::unlink(QFile::encodeName(path_).constData());
    }
}

bool HandOverServer::Listen(const QString& socketPath) {
    sockaddr_un address{};
    // A server listens once: a second call returns false and leaves the first socket working.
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
    // The members are set only after bind and listen have both succeeded, so listenFd_ >= 0 means
    // that path_ and the notifier are valid too.
    listenFd_ = fd;
    path_ = socketPath;
    listenNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(listenNotifier_.get(), &QSocketNotifier::activated, this, [this] { Accept(); });
    return true;
}

void HandOverServer::Accept() {
    // Takes all waiting connections in one go. The listening socket is non-blocking, so the loop
    // normally ends when accept4 reports EAGAIN.
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // No descriptor to take it with: the connection waits, and so does the
                // notifier, instead of firing on and on.
                listenNotifier_->setEnabled(false);
                // With `this` as its context the timer call is cancelled if the server is
                // destroyed first.
                QTimer::singleShot(100, this, [this] {
                    if (listenNotifier_) {
                        listenNotifier_->setEnabled(true);
                    }
                });
            }
            return;
        }
        if (!PeerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        // Room is made before the new entry goes in: with 8 open, the oldest is dropped, leaving
        // 7, and the new one makes 8 again.
        if (connections_.size() >= kMaxHandOverConnections) {
            auto oldest = connections_.begin();
            for (auto c = connections_.begin(); c != connections_.end(); ++c) {
                if (c->second.since < oldest->second.since) {
                    oldest = c;
                }
            }
            Drop(oldest->first);
        }
        Connection& connection = connections_[fd];
        connection.since = std::chrono::steady_clock::now();
        connection.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(connection.notifier.get(), &QSocketNotifier::activated, this,
                [this, fd] { Read(fd); });
        if (lateTimer_ == nullptr) {
            lateTimer_ = new QTimer(this);
            // The check runs every 500 ms (2000 / 4), so a stalled connection is dropped at the
            // first tick after 2000 ms, usually before 2500 ms.
            lateTimer_->setInterval(kHandOverRequestMs / 4);
            connect(lateTimer_, &QTimer::timeout, this, [this] { DropLate(); });
        }
        if (!lateTimer_->isActive()) {
            lateTimer_->start();
        }
        // The request may have arrived already, so it is read at once. This can drop the
        // connection, after which the reference `connection` is no longer valid.
        Read(fd);
    }
}

void HandOverServer::DropLate() {
    const auto now = std::chrono::steady_clock::now();
    // The descriptors are collected first because Drop erases from the map that the loop above it
    // walks.
    std::vector<int> late;
    for (const auto& [fd, connection] : connections_) {
        if (now - connection.since >= std::chrono::milliseconds(kHandOverRequestMs)) {
            late.push_back(fd);
        }
    }
    for (int fd : late) {
        Drop(fd);
    }
    // Accept starts the timer again with the next connection.
    if (connections_.empty()) {
        lateTimer_->stop();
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
            // The array size of the header counts its closing zero, so the limit is 65536 + 16 =
            // 65552 bytes; the longest request the sender makes, 65536 + 15 = 65551, stays under
            // it.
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
            // The bytes so far stay in the connection, and the next notification carries on from
            // there.
            return;  // more to come
        }
        if (n < 0) {
            Drop(fd);  // a broken connection: the name may be cut short
            return;
        }
        break;  // the end of the request
    }
    // A copy, because Drop destroys the connection that holds `bytes`.
    const QByteArray request = bytes;
    const bool complete = request.startsWith(kRequestHeader);
    Drop(fd);
    // Skips the 15 header characters without the closing zero. A request that is shorter gives an
    // empty name and is ignored.
    const QByteArray name = request.mid(qsizetype(sizeof(kRequestHeader)) - 1);
    if (complete && !name.isEmpty() && !name.contains('\0')) {
        emit FileHandedOver(QFile::decodeName(name));
    }
}

// Does nothing for a descriptor that is not in the map. The notifier is destroyed before the
// descriptor is closed, since the system may give the same number to the next connection.
void HandOverServer::Drop(int fd) {
    auto found = connections_.find(fd);
    if (found == connections_.end()) {
        return;
    }
    found->second.notifier.reset();
    connections_.erase(found);
    ::close(fd);
}

bool HandOverToRunningCopy(const QString& socketPath, const QString& file, int patienceMs,
                           QString* why) {
    auto fail = [why](const QString& reason) {
        if (why != nullptr) {
            *why = reason;
        }
        return false;
    };
    sockaddr_un address{};
    const QByteArray name = QFile::encodeName(file);
    if (!SocketAddress(socketPath, address)) {
        return fail(QStringLiteral("no socket can be named in the runtime folder"));
    }
    if (name.isEmpty() || name.size() > kMaxHandOverBytes) {
        return fail(QStringLiteral("the name is empty or too long"));
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(patienceMs);
    const QString late =
        QStringLiteral("it did not take the presentation within %1 ms").arg(patienceMs);
    // Every step waits until the deadline at most, however the running copy behaves (a
    // stopped copy leaves connections waiting, or its queue full).
    auto msLeft = [&] {
        // Never below zero: poll takes a negative time as "wait without end".
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                   .count()));
    };
    // Each attempt uses a new socket, and at least one is made even when patienceMs is 0.
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            // Checked before anything is sent, so another user's listener does not learn the
            // file's name.
            if (!PeerIsThisUser(fd)) {
                ::close(fd);
                return fail(QStringLiteral("the socket belongs to another user"));
            }
            const QByteArray request = kRequestHeader + name;
            qsizetype done = 0;
            while (done < request.size()) {
                // A send may take only part of the request, so `done` marks where the next one
                // starts. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that
                // would end the program.
                const ssize_t n = ::send(fd, request.constData() + done,
                                         static_cast<size_t>(request.size() - done), MSG_NOSIGNAL);
                if (n > 0) {
                    done += n;
                    continue;
                }
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                pollfd wait{fd, POLLOUT, 0};
                if (n < 0 && errno == EAGAIN && ::poll(&wait, 1, msLeft()) > 0) {
                    continue;
                }
                ::close(fd);
                return fail(n < 0 && errno != EAGAIN ? QString::fromLocal8Bit(std::strerror(errno))
                                                     : late);
            }
            // Closing the writing end is what marks the request as whole: the server's recv then
            // returns 0 and it handles the name.
            const bool ended = ::shutdown(fd, SHUT_WR) == 0;
            ::close(fd);
            return ended ? true : fail(late);
        }
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        // No socket yet, or a leftover that nobody listens on: the running copy may be
        // starting. A full queue: it is busy or stopped. Anything else will not mend itself.
        if (error != ENOENT && error != ECONNREFUSED && error != EINTR && error != EAGAIN) {
            return fail(QString::fromLocal8Bit(std::strerror(error)));
        }
        if (Clock::now() >= deadline) {
            return fail(error == EAGAIN ? late : QStringLiteral("no running copy answered"));
        }
        // The added millisecond keeps the sleep above zero when less than one is left, so the loop
        // does not spin: 250 ms left sleeps 100, 40 left sleeps 41.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(100, msLeft() + 1)));
    }
}

}  // namespace tevrano::platform
