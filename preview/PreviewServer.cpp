#include "preview/PreviewServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <cerrno>
#include <climits>
#include <limits>
#include <list>
#include <optional>
#include <string>
#include <thread>

#include "preview/RufflePage.h"

namespace tevrano::preview {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Status = http::status;

// A page larger than this is served as it is, without Ruffle.
constexpr off_t kMaxPageBytes = 16 * 1024 * 1024;
// What is read and dropped of a refused request before its connection is closed, so that the
// answer reaches the client before the system resets the connection for unread bytes.
constexpr std::size_t kMaxDrainBytes = 1 << 20;
constexpr std::chrono::milliseconds kDrainTime{1000};
// How long the server waits before it accepts again when it has no descriptor left.
constexpr std::chrono::milliseconds kAcceptPause{100};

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

const char* ContentType(const QByteArray& name) {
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

// The whole content of an open file; nullopt when it cannot be read.
std::optional<std::string> ReadAll(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return bytes;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

using Request = http::request<http::empty_body>;
using TextAnswer = http::response<http::string_body>;
using FileAnswer = http::response<http::file_body>;

template <typename Answer>
void SetCommonHeaders(Answer& answer, const char* type) {
    answer.set(http::field::content_type, type);
    answer.set(http::field::cache_control, "no-store");
    answer.set("X-Content-Type-Options", "nosniff");
    answer.set("Referrer-Policy", "no-referrer");
}

// An answer with its body, or for a HEAD request the headers alone (the length is the body's,
// or `length` when the body is not at hand).
std::shared_ptr<TextAnswer> Text(Status status, bool head, const char* type, std::string body,
                                 std::optional<std::uint64_t> length = std::nullopt) {
    auto answer = std::make_shared<TextAnswer>(status, 11);
    SetCommonHeaders(*answer, type);
    answer->content_length(length ? *length : body.size());
    if (!head)
        answer->body() = std::move(body);
    return answer;
}

std::shared_ptr<TextAnswer> Refusal(Status status, bool head, const char* text) {
    return Text(status, head, "text/plain; charset=utf-8", std::string(text) + "\n");
}

// What answers a request within the limits: a file of a served folder, or a refusal.
using Reply = std::variant<std::shared_ptr<TextAnswer>, std::shared_ptr<FileAnswer>>;

}  // namespace

class PreviewServer::Http {
  public:
    Http(PreviewServer& owner, const Limits& limits) : owner_(owner), limits_(limits) {}
    ~Http() {
        io_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // Listens on 127.0.0.1 at a port the system picks, and serves from a thread of its own.
    // The port, or 0 when none could be had.
    quint16 Listen() {
        beast::error_code ec;
        const tcp::endpoint local(asio::ip::address_v4::loopback(), 0);
        acceptor_.open(local.protocol(), ec);
        if (!ec)
            acceptor_.bind(local, ec);
        if (!ec)
            acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        if (ec)
            return 0;
        const quint16 port = acceptor_.local_endpoint(ec).port();
        if (ec)
            return 0;
        Accept();
        thread_ = std::thread([this] { io_.run(); });
        return port;
    }

  private:
    class Session;

    void Accept();
    void Admit(tcp::socket socket);
    Reply Respond(const Request& request, bool head) const;

    PreviewServer& owner_;
    const Limits limits_;
    // The open connections, oldest first; they outlive the loop, whose end destroys them.
    std::list<Session*> sessions_;
    asio::io_context io_{1};
    tcp::acceptor acceptor_{io_};
    asio::steady_timer pause_{io_};
    std::thread thread_;
};

// One connection: requests are read and answered one after the other.
class PreviewServer::Http::Session : public std::enable_shared_from_this<Session> {
  public:
    Session(Http& http, tcp::socket socket)
        : http_(http),
          stream_(std::move(socket)),
          buffer_(http.limits_.header + 1024),
          place_(http.sessions_.insert(http.sessions_.end(), this)) {}
    ~Session() { Unlist(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Start() { ReadRequest(); }

    // Waiting for a request, and since when.
    bool Waiting() const { return waiting_; }
    Clock::time_point WaitingSince() const { return since_; }

    // Closes the connection now; what it waits for ends with it.
    void Close() {
        Unlist();
        beast::error_code ec;
        stream_.socket().close(ec);
    }

  private:
    void Unlist() {
        if (listed_) {
            http_.sessions_.erase(place_);
            listed_ = false;
        }
    }

    void ReadRequest() {
        waiting_ = true;
        since_ = Clock::now();
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(http_.limits_.header));
        parser_->eager(false);
        // A body is refused unread, whatever its length. (Beast 1.74 takes no limit, none, as
        // smaller than every length.)
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        stream_.expires_after(http_.limits_.idle);
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
    }

    void OnHeader(beast::error_code ec) {
        waiting_ = false;
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            // The request line is taken from the buffer once it is whole.
            const bool requestLine = parser_->get().method_string().empty();
            RefuseAndClose(requestLine ? Status::uri_too_long
                                       : Status::request_header_fields_too_large);
            return;
        }
        // A body is announced: the header is whole, and the body is refused below unread.
        const bool body = ec == http::error::unexpected_body && parser_->is_header_done();
        if (body)
            ec = {};
        if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
            ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
            ec == asio::error::eof) {
            Close();
            return;
        }
        if (ec) {
            RefuseAndClose(Status::bad_request);
            return;
        }
        const Request& request = parser_->get();
        const bool head = request.method() == http::verb::head;
        const bool knownMethod = head || request.method() == http::verb::get;
        if (body || parser_->chunked() || parser_->content_length().value_or(0) > 0) {
            // Its body is never read: the answer comes first, then the connection goes.
            if (knownMethod)
                RefuseAndClose(Status::payload_too_large);
            else
                RefuseAndClose(Status::method_not_allowed);
            return;
        }
        if (!knownMethod) {
            RefuseAndClose(Status::method_not_allowed);
            return;
        }
        const std::size_t line = request.method_string().size() + request.target().size() + 11;
        if (line > http_.limits_.requestLine) {
            RefuseAndClose(Status::uri_too_long);
            return;
        }
        if (static_cast<std::size_t>(std::distance(request.begin(), request.end())) >
            http_.limits_.fields) {
            RefuseAndClose(Status::request_header_fields_too_large);
            return;
        }
        if (request.count(http::field::host) > 1) {
            RefuseAndClose(Status::bad_request);
            return;
        }
        const bool keepAlive = request.keep_alive();
        std::visit([&](auto answer) { Send(std::move(answer), keepAlive); },
                   http_.Respond(request, head));
    }

    void RefuseAndClose(Status status) {
        const char* text = status == Status::uri_too_long ? "Request line too long"
                           : status == Status::request_header_fields_too_large
                               ? "Request header too large"
                           : status == Status::payload_too_large  ? "A request body is not accepted"
                           : status == Status::method_not_allowed ? "Method not allowed"
                                                                  : "Bad request";
        auto answer = Refusal(status, false, text);
        if (status == Status::method_not_allowed)
            answer->set(http::field::allow, "GET, HEAD");
        Send(std::move(answer), false);
    }

    template <typename Answer>
    void Send(std::shared_ptr<Answer> answer, bool keepAlive) {
        answer->keep_alive(keepAlive);
        stream_.expires_after(http_.limits_.sending);
        http::async_write(
            stream_, *answer,
            [self = shared_from_this(), answer, keepAlive](beast::error_code ec, std::size_t) {
                if (ec) {
                    self->Close();
                } else if (keepAlive) {
                    self->ReadRequest();
                } else {
                    self->Linger();
                }
            });
    }

    // Ends the connection after its last answer: no more is sent, and what the client still
    // sends is read and dropped for a short while, so that the answer is not lost to a reset.
    void Linger() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.expires_after(kDrainTime);
        Drain();
    }

    void Drain() {
        stream_.async_read_some(asio::buffer(drain_),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->drained_ += n;
                                    if (ec || self->drained_ >= kMaxDrainBytes)
                                        self->Close();
                                    else
                                        self->Drain();
                                });
    }

    Http& http_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::array<char, 4096> drain_{};
    std::size_t drained_ = 0;
    std::list<Session*>::iterator place_;
    bool listed_ = true;
    bool waiting_ = false;
    Clock::time_point since_ = Clock::now();
};

void PreviewServer::Http::Accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted)
            return;
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
            ec == asio::error::no_memory || ec.value() == ENFILE) {
            // Out of descriptors: the next try waits, instead of spinning on the error.
            pause_.expires_after(kAcceptPause);
            pause_.async_wait([this](beast::error_code e) {
                if (!e)
                    Accept();
            });
            return;
        }
        if (!ec)
            Admit(std::move(socket));
        Accept();
    });
}

void PreviewServer::Http::Admit(tcp::socket socket) {
    if (sessions_.size() >= limits_.connections) {
        Session* longest = nullptr;
        for (Session* session : sessions_) {
            if (session->Waiting() &&
                (longest == nullptr || session->WaitingSince() < longest->WaitingSince()))
                longest = session;
        }
        if (longest == nullptr)
            return;  // every connection is being answered: this one goes
        longest->Close();
    }
    std::make_shared<Session>(*this, std::move(socket))->Start();
}

Reply PreviewServer::Http::Respond(const Request& request, bool head) const {
    const auto refuse = [head](Status status, const char* text) -> Reply {
        return Refusal(status, head, text);
    };
    const std::string port = std::to_string(owner_.Port());
    if (request[http::field::host] != "127.0.0.1:" + port ||
        request.count(http::field::upgrade) != 0)
        return refuse(Status::forbidden, "Forbidden");

    // "/<token>/<name>/<name>...", each name percent-decoded on its own, so that an encoded
    // "/" cannot join two of them; a query or fragment is not part of the path.
    const std::string_view target(request.target().data(), request.target().size());
    const QByteArray path(
        target.data(), static_cast<qsizetype>(std::min(target.find_first_of("?#"), target.size())));
    const QList<QByteArray> segments = path.split('/');
    if (segments.size() < 3 || !segments.front().isEmpty())
        return refuse(Status::not_found, "Not found");
    Root served;
    if (!owner_.RootOf(segments[1], served))
        return refuse(Status::not_found, "Not found");
    QByteArray relative;
    for (qsizetype i = 2; i < segments.size(); ++i) {
        const QByteArray name = QByteArray::fromPercentEncoding(segments[i]);
        if (name.isEmpty() && i == segments.size() - 1)
            return refuse(Status::not_found, "Not found");  // a folder: no listing
        if (name.isEmpty() || name == "." || name == ".." || name.contains('/') ||
            name.contains('\0'))
            return refuse(Status::forbidden, "Forbidden");
        relative += (i > 2 ? "/" : "") + name;
    }
    const QByteArray name = relative.mid(relative.lastIndexOf('/') + 1);

    // Nothing outside the folder is even opened (a link to a device could act on its
    // opening); what was opened is checked again below, as links may change meanwhile.
    const QByteArray full = served.realPath + "/" + relative;
    const QByteArray prefix = served.realPath == "/" ? "/" : served.realPath + "/";
    char resolved[PATH_MAX];
    if (::realpath(full.constData(), resolved) != nullptr &&
        !QByteArray(resolved).startsWith(prefix))
        return refuse(Status::forbidden, "Forbidden");
    Descriptor file(::open(full.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        const bool refused = errno == EACCES || errno == EPERM || errno == ELOOP;
        return refused ? refuse(Status::forbidden, "Forbidden")
                       : refuse(Status::not_found, "Not found");
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return refuse(Status::not_found, "Not found");
    // What was opened, links resolved, must lie in the folder.
    if (!RealPathOf(file.get()).startsWith(prefix))
        return refuse(Status::forbidden, "Forbidden");

    const char* type = ContentType(name);
    const bool addRuffle = served.addsRuffle && IsPage(name) && info.st_size <= kMaxPageBytes;
    if (!addRuffle) {
        if (head)
            return Text(Status::ok, true, type, {}, static_cast<std::uint64_t>(info.st_size));
        // The file goes out piece by piece as the client takes it.
        ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
        beast::file body;
        body.native_handle(file.release());
        auto answer = std::make_shared<FileAnswer>(Status::ok, 11);
        SetCommonHeaders(*answer, type);
        beast::error_code ec;
        answer->body().reset(std::move(body), ec);
        if (ec)
            return refuse(Status::internal_server_error, "Cannot read the file");
        answer->prepare_payload();
        return answer;
    }
    const std::optional<std::string> page = ReadAll(file.get());
    if (!page)
        return refuse(Status::internal_server_error, "Cannot read the file");
    return Text(Status::ok, head, type,
                WithElementsInHead(*page, RuffleScriptElements(owner_.RuffleUrl().toStdString())));
}

PreviewServer::PreviewServer(QString ruffleFolder, QObject* parent)
    : QObject(parent), ruffleFolder_(std::move(ruffleFolder)) {}

PreviewServer::~PreviewServer() {
    Stop();
}

void PreviewServer::SetLimits(const Limits& limits) {
    limits_ = limits;
}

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
    {
        std::lock_guard lock(mutex_);
        ruffleToken_ = NewToken();
        roots_[ruffleToken_] = Root{ruffle, false};
    }
    auto http = std::make_unique<Http>(*this, limits_);
    // The port is known before the first request can ask for it.
    std::unique_lock lock(mutex_);
    const quint16 port = http->Listen();
    if (port == 0) {
        roots_.clear();
        ruffleToken_.clear();
        lock.unlock();
        if (error != nullptr)
            *error = QStringLiteral("The preview server cannot listen on 127.0.0.1");
        return false;
    }
    port_ = port;
    lock.unlock();
    http_ = std::move(http);
    return true;
}

bool PreviewServer::Listening() const {
    return http_ != nullptr;
}

quint16 PreviewServer::Port() const {
    std::lock_guard lock(mutex_);
    return port_;
}

void PreviewServer::Stop() {
    http_.reset();
    pages_.RemoveAll();
    std::lock_guard lock(mutex_);
    port_ = 0;
    roots_.clear();
    ruffleToken_.clear();
}

QByteArray PreviewServer::TokenFor(const QByteArray& realPath, bool addsRuffle) {
    std::lock_guard lock(mutex_);
    for (const auto& [token, root] : roots_) {
        if (root.realPath == realPath && root.addsRuffle == addsRuffle)
            return token;
    }
    const QByteArray token = NewToken();
    roots_[token] = Root{realPath, addsRuffle};
    return token;
}

bool PreviewServer::RootOf(const QByteArray& token, Root& root) const {
    std::lock_guard lock(mutex_);
    const auto found = roots_.find(token);
    if (found == roots_.end())
        return false;
    root = found->second;
    return true;
}

QByteArray PreviewServer::RuffleUrl() const {
    std::lock_guard lock(mutex_);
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
    url.setPort(Port());
    url.setPath(
        QLatin1Char('/') + QString::fromLatin1(TokenFor(real, true)) + QLatin1Char('/') + fileName,
        QUrl::DecodedMode);
    return url;
}

QString PreviewServer::OpeningPageOf(const QString& folder, const QString& fileName,
                                     QString* error) {
    const QUrl url = UrlOf(folder, fileName, error);
    return url.isEmpty() ? QString() : pages_.Write(url, error);
}

}  // namespace tevrano::preview
