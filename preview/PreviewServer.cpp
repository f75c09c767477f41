#include "preview/PreviewServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractHttpServer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRandomGenerator>

#include <array>
#include <cerrno>
#include <climits>
#include <string>

#include "preview/RufflePage.h"

namespace tevrano::preview {

namespace {

using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponder::StatusCode;

// A page larger than this is served as it is, without Ruffle.
constexpr qint64 kMaxPageBytes = 16 * 1024 * 1024;

QByteArray NewToken() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray token;
    for (quint32 word : words)
        token += QByteArray::number(word, 16).rightJustified(8, '0');
    return token;
}

QByteArray RealPath(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    char resolved[PATH_MAX];
    if (encoded.isEmpty() || ::realpath(encoded.constData(), resolved) == nullptr)
        return {};
    return QByteArray(resolved);
}

bool EndsWithNoCase(const QByteArray& text, const char* end) {
    return text.toLower().endsWith(end);
}

bool IsPage(const QByteArray& name) {
    return EndsWithNoCase(name, ".htm") || EndsWithNoCase(name, ".html");
}

QByteArray ContentType(const QByteArray& name) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".htm", "text/html; charset=utf-8"},
        {".html", "text/html; charset=utf-8"},
        {".swf", "application/x-shockwave-flash"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".map", "application/json"},
        {".json", "application/json"},
        {".css", "text/css; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".md", "text/plain; charset=utf-8"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".png", "image/png"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
    };
    for (const auto& [end, type] : kTypes) {
        if (EndsWithNoCase(name, end))
            return type;
    }
    if (name.startsWith("LICENSE"))
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

// Closes a file descriptor unless it was handed on.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// The real path of what an open descriptor refers to.
QByteArray RealPathOf(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof(target));
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof(target)))
        return {};
    return QByteArray(target, n);
}

}  // namespace

class PreviewServer::Http : public QAbstractHttpServer {
  public:
    explicit Http(PreviewServer& owner) : owner_(owner) {}

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        Answer(request, makeResponder(request, socket));
        return true;
    }
    // Every request has its answer from handleRequest.
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

  private:
    // The answer with its body, or for a HEAD request the headers alone (the length is the
    // body's, or `length` when the body is not at hand).
    void Send(QHttpServerResponder& responder, bool head, Status status, const QByteArray& type,
              const QByteArray& body, const char* allow = nullptr, qint64 length = -1) {
        responder.writeStatusLine(status);
        WriteCommonHeaders(responder, type);
        if (allow != nullptr)
            responder.writeHeader("Allow", allow);
        responder.writeHeader("Content-Length",
                              QByteArray::number(length >= 0 ? length : body.size()));
        responder.writeBody(head ? QByteArray() : body);
    }

    void Refuse(QHttpServerResponder& responder, bool head, Status status, const char* text,
                const char* allow = nullptr) {
        Send(responder, head, status, "text/plain; charset=utf-8", QByteArray(text) + "\n", allow);
    }

    static void WriteCommonHeaders(QHttpServerResponder& responder, const QByteArray& type) {
        responder.writeHeader("Content-Type", type);
        responder.writeHeader("Cache-Control", "no-store");
        responder.writeHeader("X-Content-Type-Options", "nosniff");
        responder.writeHeader("Referrer-Policy", "no-referrer");
    }

    void Answer(const QHttpServerRequest& request, QHttpServerResponder responder) {
        const bool head = request.method() == Method::Head;
        if (!request.remoteAddress().isLoopback()) {
            Refuse(responder, head, Status::Forbidden, "Forbidden");
            return;
        }
        if (request.method() != Method::Get && !head) {
            Refuse(responder, false, Status::MethodNotAllowed, "Method not allowed", "GET, HEAD");
            return;
        }
        if (request.value("host") != "127.0.0.1:" + QByteArray::number(owner_.port_) ||
            !request.value("upgrade").isEmpty()) {
            Refuse(responder, head, Status::Forbidden, "Forbidden");
            return;
        }

        // "/<token>/<name>/<name>...", each name percent-decoded on its own, so that an
        // encoded "/" cannot join two of them.
        const QByteArray path = request.url().path(QUrl::FullyEncoded).toLatin1();
        const QList<QByteArray> segments = path.split('/');
        if (segments.size() < 3 || !segments.front().isEmpty()) {
            Refuse(responder, head, Status::NotFound, "Not found");
            return;
        }
        const auto root = owner_.roots_.find(segments[1]);
        if (root == owner_.roots_.end()) {
            Refuse(responder, head, Status::NotFound, "Not found");
            return;
        }
        QByteArray relative;
        for (qsizetype i = 2; i < segments.size(); ++i) {
            const QByteArray name = QByteArray::fromPercentEncoding(segments[i]);
            if (name.isEmpty() && i == segments.size() - 1) {
                Refuse(responder, head, Status::NotFound, "Not found");  // a folder: no listing
                return;
            }
            if (name.isEmpty() || name == "." || name == ".." || name.contains('/') ||
                name.contains('\0')) {
                Refuse(responder, head, Status::Forbidden, "Forbidden");
                return;
            }
            relative += (i > 2 ? "/" : "") + name;
        }
        const QByteArray name = relative.mid(relative.lastIndexOf('/') + 1);
        const Root& served = root->second;

        // Nothing outside the folder is even opened (a link to a device could act on its
        // opening); what was opened is checked again below, as links may change meanwhile.
        const QByteArray full = served.realPath + "/" + relative;
        const QByteArray prefix = served.realPath == "/" ? "/" : served.realPath + "/";
        char resolved[PATH_MAX];
        if (::realpath(full.constData(), resolved) != nullptr &&
            !QByteArray(resolved).startsWith(prefix)) {
            Refuse(responder, head, Status::Forbidden, "Forbidden");
            return;
        }
        Descriptor file(::open(full.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (file.get() < 0) {
            const bool refused = errno == EACCES || errno == EPERM || errno == ELOOP;
            Refuse(responder, head, refused ? Status::Forbidden : Status::NotFound,
                   refused ? "Forbidden" : "Not found");
            return;
        }
        struct stat info {};
        if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            Refuse(responder, head, Status::NotFound, "Not found");
            return;
        }
        // What was opened, links resolved, must lie in the folder.
        if (!RealPathOf(file.get()).startsWith(prefix)) {
            Refuse(responder, head, Status::Forbidden, "Forbidden");
            return;
        }

        const QByteArray type = ContentType(name);
        const bool addRuffle = served.addsRuffle && IsPage(name) && info.st_size <= kMaxPageBytes;
        if (head && !addRuffle) {
            Send(responder, true, Status::Ok, type, QByteArray(), nullptr, info.st_size);
            return;
        }
        // The whole file goes to the socket's buffer at once. (The responder's own streaming
        // of a device, in Qt 6.4, writes 512 bytes a turn of the event loop and writes on into
        // a connection that the browser has closed meanwhile.)
        QFile device;
        if (!device.open(file.get(), QIODevice::ReadOnly)) {
            Refuse(responder, head, Status::InternalServerError, "Cannot read the file");
            return;
        }
        QByteArray bytes = device.readAll();
        device.close();
        if (addRuffle) {
            const std::string withRuffle = WithElementsInHead(
                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                RuffleScriptElements(owner_.RuffleUrl().toStdString()));
            bytes = QByteArray(withRuffle.data(), static_cast<qsizetype>(withRuffle.size()));
        }
        Send(responder, head, Status::Ok, type, bytes);
    }

    PreviewServer& owner_;
};

PreviewServer::PreviewServer(QString ruffleFolder, QObject* parent)
    : QObject(parent), ruffleFolder_(std::move(ruffleFolder)) {}

PreviewServer::~PreviewServer() = default;

bool PreviewServer::Start(QString* error) {
    if (http_)
        return true;
    const QByteArray ruffle = RealPath(ruffleFolder_);
    if (ruffle.isEmpty() || !QFileInfo(QFile::decodeName(ruffle) + "/ruffle.js").isFile()) {
        if (error != nullptr)
            *error = QStringLiteral("Ruffle, the movie player, is missing: %1 has no ruffle.js")
                         .arg(ruffleFolder_);
        return false;
    }
    auto http = std::make_unique<Http>(*this);
    const quint16 port = http->listen(QHostAddress(QHostAddress::LocalHost), 0);
    if (port == 0) {
        if (error != nullptr)
            *error = QStringLiteral("The preview server cannot listen on 127.0.0.1");
        return false;
    }
    http_ = std::move(http);
    port_ = port;
    ruffleToken_ = NewToken();
    roots_[ruffleToken_] = Root{ruffle, false};
    return true;
}

bool PreviewServer::Listening() const {
    return http_ != nullptr;
}

quint16 PreviewServer::Port() const {
    return port_;
}

void PreviewServer::Stop() {
    http_.reset();
    port_ = 0;
    roots_.clear();
    ruffleToken_.clear();
}

QByteArray PreviewServer::TokenFor(const QByteArray& realPath, bool addsRuffle) {
    for (const auto& [token, root] : roots_) {
        if (root.realPath == realPath && root.addsRuffle == addsRuffle)
            return token;
    }
    const QByteArray token = NewToken();
    roots_[token] = Root{realPath, addsRuffle};
    return token;
}

QByteArray PreviewServer::RuffleUrl() const {
    return "/" + ruffleToken_ + "/ruffle.js";
}

QUrl PreviewServer::UrlOf(const QString& folder, const QString& fileName, QString* error) {
    if (!Start(error))
        return {};
    const QByteArray real = RealPath(folder);
    if (real.isEmpty() || !QFileInfo(QFile::decodeName(real)).isDir()) {
        if (error != nullptr)
            *error = QStringLiteral("The folder %1 does not exist").arg(folder);
        return {};
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port_);
    url.setPath(
        QLatin1Char('/') + QString::fromLatin1(TokenFor(real, true)) + QLatin1Char('/') + fileName,
        QUrl::DecodedMode);
    return url;
}

}  // namespace tevrano::preview
