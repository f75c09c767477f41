// The preview server: shows an output folder in the browser with Ruffle added to its pages,
// as Ruffle's browser extension would add it, so that the page that embeds the movie for the
// Flash player plays in a browser of today. A page opened from disk cannot load Ruffle's
// WebAssembly (browsers refuse it to file:// pages), so the folder is served over HTTP.
//
// What it serves, and to whom:
// - it listens on the loopback address 127.0.0.1 only, at a port the system picks;
// - every served folder (and Ruffle's own folder) sits under a path of its own, a random
//   token of 128 bits: http://127.0.0.1:<port>/<token>/<file>. A request without a known
//   token is refused (404), so another local user or a web page elsewhere in the browser
//   cannot guess its way into the folder;
// - GET and HEAD only (405 for any other method); the Host header must be the address the
//   URLs name, 127.0.0.1:<port> (403 otherwise: a web page that rebinds a name of its own to
//   127.0.0.1 gets nothing);
// - regular files of the folder only: no listing of folders (404), no "." or ".." segment,
//   encoded or not, no encoded "/" or NUL in a name (403), nothing that resolves outside the
//   folder, through a symbolic link or otherwise (403); links that stay inside are followed;
// - files are read-only: nothing is ever written;
// - the pages (".htm", ".html") of a served folder get Ruffle's settings and script element
//   added after their <head> tag in what is sent; the files on disk stay as they are;
// - every answer says Cache-Control: no-store (a new conversion shows at once),
//   X-Content-Type-Options: nosniff and Referrer-Policy: no-referrer (the token does not leak
//   to other sites).
//
// - what a request may send is bounded before anything of it is kept: a request line of
//   Limits::requestLine bytes (414 past it), a header of Limits::header bytes in all with at
//   most Limits::fields lines (431 past them), a malformed request 400, and no body at all
//   (a request that announces one is answered 413, or 405 for another method, before any of
//   the body is read). A refused request ends its connection;
// - a connection is closed when it asks for it (Connection: close, HTTP/1.0), when no whole
//   request arrives within Limits::idle of its start or its last answer, and when an answer
//   cannot be sent within Limits::sending; at most Limits::connections are kept open, a new one
//   taking the place of the one that has waited longest for a request.
//
// HTTP itself (parsing, answers, keep-alive) is Boost.Beast over Boost.Asio, on a thread of the
// server's own; the calls below may come from any one thread. The server stops when it is
// destroyed or Stop() is called.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

#include "preview/OpeningPage.h"

namespace tevrano::preview {

class PreviewServer : public QObject {
    Q_OBJECT
  public:
    // What a client may send and how long it may take; the defaults suit a browser.
    struct Limits {
        std::size_t requestLine = 4096;  // bytes, its line end included
        std::size_t header = 8192;       // bytes of the request line and every header line
        std::size_t fields = 48;         // header lines
        std::chrono::milliseconds idle{10000};
        std::chrono::milliseconds sending{60000};
        std::size_t connections = 64;
    };

    // `ruffleFolder` holds Ruffle's self-hosted build (ruffle.js and its files).
    explicit PreviewServer(QString ruffleFolder, QObject* parent = nullptr);
    ~PreviewServer() override;
    PreviewServer(const PreviewServer&) = delete;
    PreviewServer& operator=(const PreviewServer&) = delete;

    // The limits of the connections accepted from now on.
    void SetLimits(const Limits& limits);

    // Starts listening; while it listens, later calls do nothing. False, with the reason in
    // `error`, when Ruffle's folder has no ruffle.js or no port could be had.
    bool Start(QString* error = nullptr);
    bool Listening() const;
    // The port it listens on; 0 until Start() succeeds, and after Stop().
    quint16 Port() const;
    // Stops listening and closes every connection; the URLs handed out stop working, and the
    // opening pages go.
    void Stop();

    // The URL of `fileName` in `folder`, served with Ruffle added to its pages. The folder is
    // taken as it is now (its real path, links resolved); a folder asked for again keeps its
    // token. Starts the server when needed. An empty URL, with the reason in `error`, when the
    // server cannot start or the folder does not exist.
    QUrl UrlOf(const QString& folder, const QString& fileName, QString* error = nullptr);

    // What to hand to the browser for that URL: the path of a page, readable by this user
    // only, that sends the browser on to it (preview/OpeningPage.h), so that the token is on
    // no command line. The page goes when the server stops. Empty text, with the reason in
    // `error`, when there is no URL or no such page can be written.
    QString OpeningPageOf(const QString& folder, const QString& fileName, QString* error = nullptr);

  private:
    class Http;
    struct Root {
        QByteArray realPath;  // the folder's real path, in the file system's encoding
        bool addsRuffle = false;
    };
    QByteArray TokenFor(const QByteArray& realPath, bool addsRuffle);
    // The folder served under `token`; false when the token names none.
    bool RootOf(const QByteArray& token, Root& root) const;
    QByteArray RuffleUrl() const;

    QString ruffleFolder_;
    Limits limits_;
    std::unique_ptr<Http> http_;
    mutable std::mutex mutex_;  // what follows, which the server's thread reads
    quint16 port_ = 0;
    QByteArray ruffleToken_;
    std::map<QByteArray, Root> roots_;  // by token
    OpeningPages pages_;

    friend class Http;
};

}  // namespace tevrano::preview
