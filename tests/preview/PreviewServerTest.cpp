// The preview server over raw HTTP: what it serves from a folder (pages with Ruffle added,
// other files as they are), and everything it refuses: paths that leave the folder, plain or
// encoded, links out of it, requests without the token, other methods, other hosts, and any
// address but 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/OpeningPage.h"
#include "convert/TestUtil.h"
#include "preview/PreviewServer.h"
#include "preview/RufflePage.h"

namespace tevrano::preview {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The server's answer is compared with this byte for byte. The CRLF line ends and the meta tag
// whose '>' sits inside the quoted value would expose a server that tidied the markup instead of
// only inserting into it.
const std::string kPage =
    "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"; Text / html >\"\r\n"
    "</head>\r\n<body>\r\n<embed src=\"output.swf\">\r\n</body>\r\n</html>\r\n";

struct Reply {
    int status = 0;
    // A name that comes twice keeps its last value.
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// Sends `request` as it is to addr:port and reads one answer (its headers, then as many
// bytes as Content-Length says, none for a HEAD request). status -1: no connection.
Reply Exchange(const std::string& request, quint16 port, const char* addr = "127.0.0.1") {
    Reply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, addr, &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
        ::close(fd);
        reply.status = -1;
        return reply;
    }
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string bytes;
    // Becomes the position of the first body byte and is npos until the empty line has arrived.
    // `want` is set in the same step, so the sum below never uses it too early.
    std::size_t headerEnd = std::string::npos;
    std::size_t want = std::string::npos;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // With 150 bytes of headers and a Content-Length of 5004 the loop ends at 5154 bytes. It
        // cannot wait for the close instead, because HTTP/1.1 keeps a connection open by default.
        if (headerEnd != std::string::npos && bytes.size() >= headerEnd + want)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // All bytes are searched, not just the new ones, as the separator may be split between two
        // reads.
        if (headerEnd == std::string::npos &&
            (headerEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
            headerEnd += 4;
            std::istringstream lines(bytes.substr(0, headerEnd));
            std::string line;
            std::getline(lines, line);
            // "HTTP/1.1 " takes nine characters, so the three digits of the status start at offset
            // 9.
            reply.status = std::stoi(line.substr(9, 3));
            // getline() removes the '\n' but leaves the '\r', so the empty line that ends the
            // headers has size 1.
            while (std::getline(lines, line) && line.size() > 1) {
                const auto colon = line.find(':');
                std::string name = line.substr(0, colon);
                for (char& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // Skips the colon and one blank and drops the '\r': "Allow: GET, HEAD\r" has 17
                // characters and its colon at 5, which leaves 9 characters from offset 7, "GET,
                // HEAD".
                reply.headers[name] = line.substr(colon + 2, line.size() - colon - 3);
            }
            const bool head = request.rfind("HEAD ", 0) == 0;
            // An answer to HEAD names the length of a body that is not sent, so waiting for it
            // would last until the deadline. Otherwise a missing Content-Length makes stoul()
            // throw.
            want = head ? 0 : std::stoul(reply.headers["content-length"]);
        }
    }
    ::close(fd);
    // The body is not cut to Content-Length, so surplus bytes that were read, such as a body sent
    // after a HEAD request, show up in the tests.
    if (headerEnd != std::string::npos)
        reply.body = bytes.substr(headerEnd);
    return reply;
}

// What came back on a connection until the server closed it (or 5 seconds passed).
struct Talk {
    int status = 0;
    std::string text;
    // Stays false when the 5 seconds ran out first. A failed read counts as closed, since a reset
    // connection is over too.
    bool closed = false;  // by the server
};

// Connects, sends the pieces of `request` `pause` apart, and reads until the connection ends.
Talk TalkTo(quint16 port, const std::vector<std::string>& request,
            std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    Talk talk;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
        ::close(fd);
        return talk;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto readSome = [&](int waitMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            talk.closed = true;
        else
            talk.text.append(buffer, static_cast<std::size_t>(n));
    };
    for (const std::string& piece : request) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error that ends the loop,
        // instead of a SIGPIPE that would kill the test program.
        if (talk.closed || ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0)
            break;
        // The pause is spent waiting for input, so a close by the server is noticed between two
        // pieces. With a pause of 0 everything is sent before the first read.
        if (pause.count() > 0)
            readSome(static_cast<int>(pause.count()));
    }
    while (!talk.closed && std::chrono::steady_clock::now() < deadline)
        readSome(100);
    ::close(fd);
    if (talk.text.rfind("HTTP/1.", 0) == 0)
        talk.status = std::stoi(talk.text.substr(9, 3));
    return talk;
}

// The server on a thread of its own with its event loop, so that the test can talk to it with
// plain blocking sockets.
class ServerThread : public QThread {
  public:
    explicit ServerThread(std::string ruffleFolder, PreviewServer::Limits limits = {})
        : ruffleFolder_(std::move(ruffleFolder)), limits_(limits) {
        // The constructor returns only after run() has set server_, because On() uses that pointer
        // without a check.
        auto started = ready_.get_future();
        start();
        started.wait();
    }
    ~ServerThread() override {
        // Ends exec() in run() and then joins: run() uses the members of this object, so they must
        // outlive the thread.
        quit();
        wait();
    }
    // Runs `work` on the server's thread and waits for it.
    template <typename Work>
    auto On(Work work) {
        std::packaged_task<decltype(work(*server_))()> task([&] { return work(*server_); });
        auto result = task.get_future();
        // server_ was created in run() and belongs to that thread, so a queued call runs in its
        // event loop, between the server's own events. Calling On() from that same thread would
        // wait forever, as the loop could not get to the call.
        QMetaObject::invokeMethod(
            server_, [&task] { task(); }, Qt::QueuedConnection);
        return result.get();
    }
    // The path part of the URL of `name` in `folder`.
    std::string PathOf(const std::string& folder, const std::string& name) {
        // The path stays percent-encoded, ready to be put into a request line. An empty URL gives
        // an empty string.
        return On([&](PreviewServer& s) {
            return s.UrlOf(QString::fromStdString(folder), QString::fromStdString(name))
                .path(QUrl::FullyEncoded)
                .toStdString();
        });
    }
    quint16 Port() {
        return On([](PreviewServer& s) { return s.Port(); });
    }

  private:
    // The server is a local variable here, so that it is created, used and destroyed on the thread
    // whose event loop delivers its events.
    void run() override {
        PreviewServer server(QString::fromStdString(ruffleFolder_));
        server.SetLimits(limits_);
        server_ = &server;
        ready_.set_value();
        exec();
        server_ = nullptr;
    }
    std::string ruffleFolder_;
    PreviewServer::Limits limits_;
    std::promise<void> ready_;
    PreviewServer* server_ = nullptr;
};

// The path goes in unchanged, so that tests can send "../" or "%2e%2e", which a browser would fold
// first. The Host line needs the port, since the server refuses any other host.
std::string Get(const std::string& path, quint16 port, const std::string& method = "GET") {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\n\r\n";
}

class PreviewServerTest : public ::testing::Test {
  protected:
    // Ruffle's file has to exist before the server is asked for a URL, because none is given
    // without it.
    void SetUp() override {
        WriteFile(ruffle / "ruffle.js", "// the player\n");
        fs::create_directories(root / "out/sub");
        WriteFile(root / "out/deck.htm", kPage);
        WriteFile(root / "out/output.swf", std::string("FWS\x06", 4) + std::string(5000, 'x'));
        WriteFile(root / "out/sub/note.txt", "inside\n");
        WriteFile(root / "secret.txt", "outside\n");
        fs::create_symlink(root / "secret.txt", root / "out/link-to-file");
        // Points at the parent of the served folder, so link-to-folder/secret.txt names the file
        // outside without any "..".
        fs::create_symlink(root.path(), root / "out/link-to-folder");
        fs::create_symlink("deck.htm", root / "out/inner-link.htm");
        // Reading /dev/zero never ends, and a plain open of the pipe made below would block until
        // a writer came, so a server that tried to read either would hang rather than fail.
        fs::create_symlink("/dev/zero", root / "out/link-to-device");
        ::mkfifo((root / "out/pipe").c_str(), 0600);
        server = std::make_unique<ServerThread>(ruffle.path());
        base = server->PathOf(root / "out", "");  // "/<token>/"
        // Read after PathOf(): nothing here calls Start(), and asking for a URL is what gets the
        // server listening.
        port = server->Port();
    }

    Reply Fetch(const std::string& path, const std::string& method = "GET") {
        return Exchange(Get(path, port, method), port);
    }

    TempDir root;
    TempDir ruffle;
    // Declared after the folders and therefore destroyed first, so the server stops while they are
    // still there.
    std::unique_ptr<ServerThread> server;
    std::string base;
    quint16 port = 0;
};

TEST_F(PreviewServerTest, PagesGetRuffleAndTheFileOnDiskStaysAsItIs) {
    // Other tests rely on these sizes when they cut out the token with substr(1, 32) or the file's
    // name with substr(34).
    ASSERT_EQ(base.size(), 34u) << base;  // "/" + 32 hex digits + "/"
    const Reply page = Fetch(base + "deck.htm");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.headers.at("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.headers.at("cache-control"), "no-store");
    EXPECT_EQ(page.headers.at("referrer-policy"), "no-referrer");
    EXPECT_EQ(page.headers.at("x-content-type-options"), "nosniff");

    // The elements follow <head>; the rest is the page as written.
    const std::string head = "<html>\r\n<head>";
    ASSERT_EQ(page.body.substr(0, head.size()), head);
    // The first "</script>" with a CRLF behind it ends the inserted elements. The 9 added to its
    // position is the length of "</script>" alone, so the CRLF counts as the page's own, the one
    // that stood after <head>.
    const std::size_t end = page.body.find("</script>\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(page.body.substr(end + 9), kPage.substr(head.size()));
    EXPECT_EQ(ReadFile(root / "out/deck.htm"), kPage);

    // The script element names Ruffle's own URL, which serves Ruffle's file as it is.
    const std::string elements = page.body.substr(head.size(), end + 9 - head.size());
    const std::size_t src = elements.find("src=\"");
    ASSERT_NE(src, std::string::npos) << elements;
    // Takes what stands between the quotes. The value is a path without a host, which Fetch() can
    // send as it is.
    const std::string ruffleUrl = elements.substr(src + 5, elements.find('"', src + 5) - src - 5);
    EXPECT_NE(ruffleUrl.substr(0, base.size()), base) << "Ruffle has a token of its own";
    EXPECT_EQ(elements, RuffleScriptElements(ruffleUrl));
    const Reply script = Fetch(ruffleUrl);
    ASSERT_EQ(script.status, 200);
    EXPECT_EQ(script.body, "// the player\n");
    EXPECT_EQ(script.headers.at("content-type"), "text/javascript; charset=utf-8");

    // A HEAD request: the same length, no body.
    const Reply headOnly = Fetch(base + "deck.htm", "HEAD");
    EXPECT_EQ(headOnly.status, 200);
    EXPECT_EQ(headOnly.headers.at("content-length"), std::to_string(page.body.size()));
    EXPECT_TRUE(headOnly.body.empty());
}

TEST_F(PreviewServerTest, OtherFilesAreServedAsTheyAre) {
    const Reply movie = Fetch(base + "output.swf");
    ASSERT_EQ(movie.status, 200);
    EXPECT_EQ(movie.headers.at("content-type"), "application/x-shockwave-flash");
    EXPECT_EQ(movie.body, ReadFile(root / "out/output.swf"));
    EXPECT_EQ(Fetch(base + "sub/note.txt").body, "inside\n");
    EXPECT_EQ(Fetch(base + "output.swf", "HEAD").headers.at("content-length"), "5004");
    // A link that stays in the folder is followed (and the page gets Ruffle).
    const Reply linked = Fetch(base + "inner-link.htm");
    EXPECT_EQ(linked.status, 200);
    EXPECT_NE(linked.body.find("ruffle.js"), std::string::npos);
}

TEST_F(PreviewServerTest, ABrowserThatHangsUpMidwayLeavesTheServerWell) {
    // 6 << 20 is 6,291,456 bytes, while each client in the loop reads at most 4096 of them before
    // it closes.
    WriteFile(root / "out/big.wasm", std::string(6 << 20, 'w'));
    for (int i = 0; i < 5; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);
        const std::string request = Get(base + "big.wasm", port);
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        char some[4096];
        // Waiting for the first bytes makes sure that the answer has begun. Closing with data
        // unread normally makes the system send a reset, so the server may meet a failing write
        // and not an orderly end.
        EXPECT_GT(::recv(fd, some, sizeof(some), 0), 0);
        ::close(fd);
    }
    const Reply whole = Fetch(base + "big.wasm");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.size(), std::size_t(6 << 20));
    EXPECT_EQ(whole.headers.at("content-type"), "application/wasm");
    EXPECT_EQ(Fetch(base + "deck.htm").status, 200);
}

TEST_F(PreviewServerTest, RefusesWhatLiesOutsideTheFolderOrIsNoFile) {
    const std::string token = base.substr(1, 32);
    // 403 is for a path refused for its form or for where its link leads, 404 for an unknown token
    // or for what is no regular file. "sub%2f..%2f..%2fsecret.txt" decodes to
    // "sub/../../secret.txt", so it has to be judged after decoding. "./deck.htm" and
    // "sub//note.txt" are refused although they would stay in the folder.
    const struct {
        std::string path;
        int status;
    } cases[] = {
        {base + "../secret.txt", 403},
        {base + "sub/../../secret.txt", 403},
        {base + "%2e%2e/secret.txt", 403},
        {base + "%2E%2E/secret.txt", 403},
        {base + ".%2e/secret.txt", 403},
        {base + "sub%2f..%2f..%2fsecret.txt", 403},
        {base + "./deck.htm", 403},
        {base + "sub//note.txt", 403},
        {base + "deck.htm%00.txt", 403},
        {base + "link-to-file", 403},
        {base + "link-to-folder/secret.txt", 403},
        {base + "link-to-device", 403},
        {base, 404},  // no listing
        {base + "sub", 404},
        {base + "sub/", 404},
        {base + "pipe", 404},
        {base + "missing.htm", 404},
        // without the token, or with another
        {"/deck.htm", 404},
        {"/secret.txt", 404},
        {"/" + token, 404},
        {"/" + std::string(32, '0') + "/deck.htm", 404},
        {"/" + token.substr(0, 31) + "/deck.htm", 404},
        {"/x/" + token + "/deck.htm", 404},
    };
    for (const auto& c : cases) {
        const Reply reply = Fetch(c.path);
        EXPECT_EQ(reply.status, c.status) << c.path;
        EXPECT_EQ(reply.body.find("outside"), std::string::npos) << c.path;
        EXPECT_EQ(reply.body.find("<html>"), std::string::npos) << c.path;
    }
}

TEST_F(PreviewServerTest, OnlyGetAndHead) {
    for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH", "TRACE", "BREW"}) {
        // Token, path and host are right, so that the method is the only ground for the refusal.
        const std::string request = std::string(method) + " " + base +
                                    "deck.htm HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nContent-Length: 4\r\n\r\ngone";
        Reply reply = Exchange(request, port);
        EXPECT_EQ(reply.status, 405) << method;
        EXPECT_EQ(reply.headers["allow"], "GET, HEAD") << method;
    }
    EXPECT_EQ(ReadFile(root / "out/deck.htm"), kPage);
    EXPECT_EQ(Fetch(base + "deck.htm").status, 200);
}

TEST_F(PreviewServerTest, RequestsBeyondTheLimitsAreRefusedAndTheirConnectionEnds) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string page = base + "deck.htm";
    std::string manyFields;
    for (int i = 0; i < 60; ++i)
        manyFields += "X-Field-" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
    std::string hundredLines;
    for (int i = 0; i < 120; ++i)
        hundredLines += "X: " + std::to_string(i) + "\r\n";
    // The POST has a foreign host and a huge length as well, yet gets 405, so the method decides
    // before either. The limits are bracketed: 5000 characters of query and 61 header lines are
    // refused, while 3000 and 42 pass at the end.
    const struct {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"a request line of 5 KiB",
         "GET " + page + "?" + std::string(5000, 'q') + " HTTP/1.1\r\n" + host + "\r\n", 414},
        {"a request line of 100 KiB",
         "GET /" + std::string(100000, 'a') + " HTTP/1.1\r\n" + host + "\r\n", 414},
        {"a header line of 9 KiB",
         "GET " + page + " HTTP/1.1\r\n" + host + "X-Big: " + std::string(9000, 'v') + "\r\n\r\n",
         431},
        {"60 header lines", "GET " + page + " HTTP/1.1\r\n" + host + manyFields + "\r\n", 431},
        {"120 header lines", "GET " + page + " HTTP/1.1\r\n" + hundredLines + host + "\r\n", 431},
        {"a body", "GET " + page + " HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello", 413},
        {"a chunked body",
         "GET " + page + " HTTP/1.1\r\n" + host +
             "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
         413},
        {"a gigabyte announced, none sent",
         "POST " + page + " HTTP/1.1\r\nHost: evil\r\nContent-Length: 1000000000\r\n\r\n", 405},
        {"two hosts", "GET " + page + " HTTP/1.1\r\n" + host + host + "\r\n", 400},
        {"no HTTP", "\x01\x02 nonsense\r\n\r\n", 400},
        {"a broken header line", "GET " + page + " HTTP/1.1\r\n" + host + "no colon\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        // Exchange() would not do here: it stops at Content-Length and never sees whether the
        // server closes.
        const Talk talk = TalkTo(port, {c.request});
        EXPECT_EQ(talk.status, c.status) << c.what << ":\n" << talk.text.substr(0, 120);
        EXPECT_TRUE(talk.closed) << c.what;
        EXPECT_NE(talk.text.find("Connection: close\r\n"), std::string::npos) << c.what;
        EXPECT_EQ(talk.text.find("<html>"), std::string::npos) << c.what;
    }
    // Just within the limits, the page is served.
    const std::string fields(40, 'x');
    std::string fortyLines;
    for (int i = 0; i < 40; ++i)
        fortyLines += "X-" + std::to_string(i) + ": " + fields + "\r\n";
    // Asks for the close itself; otherwise TalkTo() would go on reading until the idle time or its
    // 5 seconds had passed.
    EXPECT_EQ(TalkTo(port, {"GET " + page + "?" + std::string(3000, 'q') + " HTTP/1.1\r\n" + host +
                            fortyLines + "Connection: close\r\n\r\n"})
                  .status,
              200);
}

TEST(PreviewServerConnections, EndWhenAskedOrIdleAndStayForTheNextRequestOtherwise) {
    TempDir folder;
    WriteFile(folder / "ruffle.js", "// the player\n");
    WriteFile(folder / "deck.htm", kPage);
    PreviewServer::Limits limits;
    limits.idle = std::chrono::milliseconds(400);
    ServerThread server(folder.path(), limits);
    const std::string path = server.PathOf(folder.path(), "deck.htm");
    const quint16 port = server.Port();
    const std::string get = Get(path, port);

    // Two requests in a row on one connection: two answers, and the connection stays until
    // it has been idle for the idle time.
    const auto start = std::chrono::steady_clock::now();
    // Both requests go out in one piece, so the second may already be in the server's buffer while
    // it answers the first, and must not be lost there.
    const Talk twice = TalkTo(port, {get + get});
    std::size_t answers = 0;
    for (std::size_t at = twice.text.find("HTTP/1.1 200"); at != std::string::npos;
         at = twice.text.find("HTTP/1.1 200", at + 1))
        ++answers;
    EXPECT_EQ(answers, 2u) << twice.text.substr(0, 400);
    EXPECT_TRUE(twice.closed);
    // A shorter time would mean that the server closed right after the second answer instead of
    // waiting for a third request.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));

    const struct {
        const char* what;
        std::string request;
    } closing[] = {
        {"Connection: close", "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                  std::to_string(port) + "\r\nConnection: close\r\n\r\n"},
        {"HTTP/1.0",
         "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n"},
    };
    for (const auto& c : closing) {
        const auto asked = std::chrono::steady_clock::now();
        const Talk talk = TalkTo(port, {c.request});
        EXPECT_EQ(talk.status, 200) << c.what;
        EXPECT_TRUE(talk.closed) << c.what;
        // Faster than the idle time, so the request caused the close and not the timer. HTTP/1.0
        // needs no header for this, as it closes by default.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(400))
            << c.what << ": the server waited for more";
    }

    // Nothing sent, or a request that trickles in a byte at a time: closed after the idle
    // time, without an answer.
    const Talk silent = TalkTo(port, {""});
    EXPECT_TRUE(silent.closed);
    EXPECT_TRUE(silent.text.empty());
    std::vector<std::string> bytes;
    for (char c : get)
        bytes.emplace_back(1, c);
    // The request has about 80 bytes, so at 50 ms each it would need some 4 seconds. The gaps are
    // shorter than the 400 ms idle time: a timer restarted by every byte would let the request
    // finish and be answered with 200.
    const Talk trickle = TalkTo(port, bytes, std::chrono::milliseconds(50));
    EXPECT_TRUE(trickle.closed);
    EXPECT_EQ(trickle.status, 0) << trickle.text;
}

TEST_F(PreviewServerTest, OnlyTheHostItsUrlsName) {
    const std::string path = base + "deck.htm";
    const std::string p = std::to_string(port);
    // The right address with a wrong or missing port fails as well; "" stands for a request
    // without a Host line.
    const std::vector<std::string> hosts = {"localhost:" + p, "evil.example:" + p, "127.0.0.1",
                                            "127.0.0.1:" + std::to_string(port + 1), ""};
    for (const std::string& host : hosts) {
        const std::string request = "GET " + path + " HTTP/1.1\r\n" +
                                    (host.empty() ? "" : "Host: " + host + "\r\n") + "\r\n";
        EXPECT_EQ(Exchange(request, port).status, 403) << host;
    }
}

TEST_F(PreviewServerTest, AnswersOnTheLoopbackAddressOnly) {
    EXPECT_EQ(Fetch(base + "deck.htm").status, 200);
    // Another address of the loopback network reaches this machine, but nothing listens there.
    EXPECT_EQ(Exchange(Get(base + "deck.htm", port), port, "127.0.0.2").status, -1);
    // The listening socket, as the system lists it: 127.0.0.1 and nothing on IPv6.
    char local[16];
    std::snprintf(local, sizeof(local), "0100007F:%04X", port);
    char any[16];
    std::snprintf(any, sizeof(any), ":%04X ", port);
    const std::string tcp = ReadFile("/proc/net/tcp");
    const std::string tcp6 = ReadFile("/proc/net/tcp6");
    // The all-zero remote address and state 0A mark a listening socket, as opposed to a connection
    // left from the requests above.
    EXPECT_NE(tcp.find(std::string(local) + " 00000000:0000 0A"), std::string::npos) << tcp;
    EXPECT_EQ(tcp.find(std::string("00000000") + any), std::string::npos);
    EXPECT_EQ(tcp6.find(any), std::string::npos);
}

TEST_F(PreviewServerTest, EachFolderItsOwnTokenUntilTheServerStops) {
    fs::create_directories(root / "two words#1");
    WriteFile(root / "two words#1/Q3 review.htm", "<p>other</p>");
    // Asking again for a known folder gives the same token, so URLs handed out earlier go on
    // working.
    EXPECT_EQ(server->PathOf(root / "out", "deck.htm"), base + "deck.htm");
    const std::string other = server->PathOf(root / "two words#1", "Q3 review.htm");
    EXPECT_NE(other.substr(0, base.size()), base);
    // Right behind the token comes the file's name with its blank encoded. The folder's own name,
    // with a '#' that would begin a fragment, is not part of the path.
    EXPECT_EQ(other.substr(34), "Q3%20review.htm");
    const Reply reply = Fetch(other);
    ASSERT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("<p>other</p>"), std::string::npos);
    // Without <head> or <html> the elements go first.
    EXPECT_EQ(reply.body.find("<script>"), 0u);
    // A folder's files are not reachable under another folder's token.
    EXPECT_EQ(Fetch(other.substr(0, 34) + "deck.htm").status, 404);
    // A folder that does not exist has no URL.
    EXPECT_EQ(server->PathOf(root / "missing", "deck.htm"), "");

    server->On([](PreviewServer& s) {
        s.Stop();
        return 0;
    });
    // -1 means that the connection itself failed, so the socket is closed and not just the token
    // forgotten.
    EXPECT_EQ(Fetch(base + "deck.htm").status, -1);
}

TEST_F(PreviewServerTest, TheBrowserIsGivenAPrivatePageThatHoldsTheTokenedAddress) {
    TempDir runtime;
    ::chmod(runtime.path().c_str(), 0700);
    // The environment belongs to the whole process, so the server's thread sees it too. That
    // server has been running since SetUp(), so the folder must be looked up when a page is
    // written.
    const test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
    // '&' and '"' have a meaning in HTML, so the address must survive being written into the page
    // and read back.
    fs::create_directories(root / "a&b \"q\"");
    WriteFile(root / "a&b \"q\"/x&y.htm", "<p>odd</p>");
    const struct {
        std::string folder;
        std::string name;
    } pages[] = {{root / "out", "deck.htm"}, {root / "a&b \"q\"", "x&y.htm"}};
    std::vector<std::string> written;
    for (const auto& p : pages) {
        const auto [page, url] = server->On([&](PreviewServer& s) {
            return std::make_pair(
                s.OpeningPageOf(QString::fromStdString(p.folder), QString::fromStdString(p.name))
                    .toStdString(),
                s.UrlOf(QString::fromStdString(p.folder), QString::fromStdString(p.name))
                    .toString(QUrl::FullyEncoded)
                    .toStdString());
        });
        EXPECT_EQ(fs::path(page).parent_path(), runtime.path()) << page;
        EXPECT_TRUE(test::IsPrivatePage(page)) << page;
        EXPECT_EQ(test::TargetOfOpeningPage(page), url);
        const std::string token = url.substr(url.find('/', 7) + 1, 32);
        // The token may stand inside the private page, but the file's path must not give it away.
        EXPECT_EQ(page.find(token), std::string::npos);
        // The address it names serves the page.
        const Reply reply =
            Fetch(QUrl(QString::fromStdString(url)).path(QUrl::FullyEncoded).toStdString());
        EXPECT_EQ(reply.status, 200) << url;
        written.push_back(page);
    }
    server->On([](PreviewServer& s) {
        s.Stop();
        return 0;
    });
    for (const std::string& page : written)
        EXPECT_FALSE(fs::exists(page)) << "the page outlived the server: " << page;
}

TEST(PreviewServerStart, NeedsRuffle) {
    TempDir empty;
    PreviewServer server(QString::fromStdString(empty.path()));
    QString error;
    EXPECT_FALSE(server.Start(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("ruffle.js"))) << error.toStdString();
    EXPECT_FALSE(server.Listening());
    EXPECT_TRUE(server.UrlOf(QString::fromStdString(empty.path()), "x.htm").isEmpty());
}

TEST(RufflePage, ElementsGoAfterTheFirstHeadOrHtmlStartTag) {
    // "[E]" stands in for the elements. A <head> wins over an <html> before it, and only whole tag
    // names count: in "<html><header></header><head>" the text goes after the last tag. "<head"
    // without its '>' is no start tag, so the text goes to the front.
    const struct {
        const char* page;
        const char* expected;
    } cases[] = {
        {"<html>\r\n<head>\r\n</head>", "<html>\r\n<head>[E]\r\n</head>"},
        {"<HTML><HEAD lang=\"en\"><title>", "<HTML><HEAD lang=\"en\">[E]<title>"},
        {"<html><header></header><head>", "<html><header></header><head>[E]"},
        {"<html lang=en><body>", "<html lang=en>[E]<body>"},
        {"<htmlx><p>", "[E]<htmlx><p>"},
        {"", "[E]"},
        {"<head", "[E]<head"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithElementsInHead(c.page, "[E]"), c.expected) << c.page;
}

}  // namespace
}  // namespace tevrano::preview

// Qt's event loops need an application object, so this program brings its own main(). The loop of
// `app` never runs: the tests block this thread on sockets while the server works in ServerThread.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
