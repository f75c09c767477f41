// The single-copy check: a per-user lock file in the runtime folder (UserRuntimeFolder,
// normally $XDG_RUNTIME_DIR), and the channel on which a second copy hands a presentation to
// the running one. Without a private runtime folder there is neither: never a lock or a
// socket in a folder that other users share.
#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>

namespace tevrano::platform {

class SingleCopyLock {
  public:
    // The lock file of this user: <runtime folder>/tevrano.lock; empty text, with the reason
    // in `why`, when this user has no private runtime folder.
    static QString DefaultLockPath(QString* why = nullptr);

    // Uses DefaultLockPath() when lockPath is empty. Does not take the lock yet.
    explicit SingleCopyLock(const QString& lockPath = QString());
    ~SingleCopyLock();
    SingleCopyLock(const SingleCopyLock&) = delete;
    SingleCopyLock& operator=(const SingleCopyLock&) = delete;

    // Tries once to take the lock, without waiting. Returns false only when a running copy
    // of the program holds it. A lock left behind by a copy that has died is taken over.
    // When the lock cannot be made at all (no private runtime folder, no rights), the check
    // cannot tell and lets the program start: true, with Held() false and the reason in
    // Problem().
    bool TryAcquire();
    // True while this object holds the lock; it is released by the destructor.
    bool Held() const;
    const QString& LockPath() const { return path_; }
    // Why the check could not be made; empty text while it can.
    const QString& Problem() const { return problem_; }

  private:
    QString path_;
    QString problem_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace tevrano::platform

namespace tevrano::platform {

// The hand-over: a second copy started with a presentation gives it to the running copy on
// a local (Unix) socket, <runtime folder>/tevrano.socket, and exits.
//
// The channel is used only in a private runtime folder (a folder owned by this user that
// nobody else may enter), the socket itself is readable and writable by its owner only, and
// both ends check that the other runs as the same user (SO_PEERCRED). A request is the line
// "tevrano-open 1", then the file's path as bytes, ended by the end of the connection; a
// request of more than kMaxHandOverBytes is dropped.
//
// The running copy keeps at most kMaxHandOverConnections open (a new one takes the place of
// the oldest) and drops a connection whose request is not whole within kHandOverRequestMs of
// its start: a program that opens connections and sends nothing costs it nothing lasting.
constexpr qsizetype kMaxHandOverBytes = 64 * 1024;
constexpr std::size_t kMaxHandOverConnections = 8;
constexpr int kHandOverRequestMs = 2000;

// folder/tevrano.socket; empty text when the folder is missing, not private (a folder, not a
// link, owned by this user, no access for anyone else), or its path too long for a socket
// name.
QString HandOverPathIn(const QString& folder);
// HandOverPathIn(the runtime folder): beside the single-copy lock; empty text without a
// private runtime folder.
QString DefaultHandOverPath();

class HandOverServer : public QObject {
    Q_OBJECT
  public:
    explicit HandOverServer(QObject* parent = nullptr);
    ~HandOverServer() override;
    HandOverServer(const HandOverServer&) = delete;
    HandOverServer& operator=(const HandOverServer&) = delete;

    // Listens on socketPath, replacing what lies there: call it only while holding the
    // single-copy lock, which makes any socket found there a leftover. False when the socket
    // cannot be made (nothing is listening then).
    bool Listen(const QString& socketPath);

  signals:
    // A copy of this user handed over a file.
    void FileHandedOver(const QString& path);

  private:
    struct Connection {
        std::unique_ptr<QSocketNotifier> notifier;
        QByteArray bytes;
        std::chrono::steady_clock::time_point since;
    };
    void Accept();
    void Read(int fd);
    void Drop(int fd);
    // Drops the connections whose request has taken too long.
    void DropLate();

    int listenFd_ = -1;
    QString path_;
    std::unique_ptr<QSocketNotifier> listenNotifier_;
    std::map<int, Connection> connections_;
    QTimer* lateTimer_ = nullptr;
};

// Hands file over to the copy listening on socketPath. Waits up to patienceMs in all for the
// socket to take the connection and the request (the running copy may still be starting, or
// be stopped). True when the whole request went to a listener that runs as this user; the
// running copy deals with it from there. False otherwise, with the reason in `why`.
bool HandOverToRunningCopy(const QString& socketPath, const QString& file, int patienceMs = 5000,
                           QString* why = nullptr);

}  // namespace tevrano::platform
