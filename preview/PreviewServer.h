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
// HTTP itself (request lines, headers, keep-alive) is Qt's HTTP server module (QtHttpServer).
// The server lives on the thread that made it and answers from its event loop; it stops when
// it is destroyed or Stop() is called.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>

class QAbstractHttpServer;

namespace tevrano::preview {

class PreviewServer : public QObject {
    Q_OBJECT
  public:
    // `ruffleFolder` holds Ruffle's self-hosted build (ruffle.js and its files).
    explicit PreviewServer(QString ruffleFolder, QObject* parent = nullptr);
    ~PreviewServer() override;
    PreviewServer(const PreviewServer&) = delete;
    PreviewServer& operator=(const PreviewServer&) = delete;

    // Starts listening; while it listens, later calls do nothing. False, with the reason in
    // `error`, when Ruffle's folder has no ruffle.js or no port could be had.
    bool Start(QString* error = nullptr);
    bool Listening() const;
    // The port it listens on; 0 until Start() succeeds, and after Stop().
    quint16 Port() const;
    // Stops listening and closes every connection; the URLs handed out stop working.
    void Stop();

    // The URL of `fileName` in `folder`, served with Ruffle added to its pages. The folder is
    // taken as it is now (its real path, links resolved); a folder asked for again keeps its
    // token. Starts the server when needed. An empty URL, with the reason in `error`, when the
    // server cannot start or the folder does not exist.
    QUrl UrlOf(const QString& folder, const QString& fileName, QString* error = nullptr);

  private:
    class Http;
    struct Root {
        QByteArray realPath;  // the folder's real path, in the file system's encoding
        bool addsRuffle = false;
    };
    QByteArray TokenFor(const QByteArray& realPath, bool addsRuffle);
    QByteArray RuffleUrl() const;

    QString ruffleFolder_;
    std::unique_ptr<Http> http_;
    quint16 port_ = 0;
    QByteArray ruffleToken_;
    std::map<QByteArray, Root> roots_;  // by token

    friend class Http;
};

}  // namespace tevrano::preview
