// The preview server as a process of its own under abuse from another local program: a flood
// of header lines, a body of a gigabyte, and more held connections than it has room for. It
// answers what it must refuse, reads no more than its limits, closes idle connections, still
// serves a browser meanwhile, and its memory stays as it was (a few MiB of slack for the
// connections it keeps).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/TestUtil.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tevrano::test::TempDir;
using tevrano::test::WriteFile;

// The server process: started on a folder, ended when its input closes.
class ServerProcess {
  public:
    ServerProcess(const std::string& ruffle, const std::string& folder, int idleMs) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            const std::string idle = std::to_string(idleMs);
            ::execl(TEVRANO_PREVIEW_SERVE, TEVRANO_PREVIEW_SERVE, ruffle.c_str(), folder.c_str(),
                    "deck.htm", idle.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        std::istringstream words(line);
        words >> port_ >> path_;
    }
    ~ServerProcess() {
        if (input_ >= 0)
            ::close(input_);
        if (pid_ > 0) {
            for (int i = 0; i < 200 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(20ms);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    const std::string& path() const { return path_; }
    // A line of /proc/<pid>/status, in KiB ("VmRSS", "VmHWM").
    long StatusKiB(const std::string& name) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind(name + ":", 0) == 0)
                return std::stol(line.substr(name.size() + 1));
        }
        return -1;
    }
    std::size_t OpenDescriptors() const {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd"))
            n += entry.is_symlink() ? 1 : 0;
        return n;
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int port_ = 0;
    std::string path_;
};

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What a flood came to: how much the server took before it closed, and its status line.
struct Flood {
    std::size_t sent = 0;
    bool closedByServer = false;
    std::string answer;
};

// Sends `head`, then `filler` again and again until `total` bytes went out, the server closes
// the connection, or 30 seconds pass; keeps what the server answers meanwhile.
Flood SendFlood(int port, const std::string& head, const std::string& filler, std::size_t total) {
    Flood flood;
    const int fd = Connect(port);
    if (fd < 0)
        return flood;
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    std::string pending = head;
    const auto deadline = Clock::now() + 30s;
    while (flood.sent < total && Clock::now() < deadline) {
        pollfd p{fd, POLLOUT | POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        if (p.revents & POLLIN) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0)
                flood.answer.append(buffer, static_cast<std::size_t>(n));
        }
        if (p.revents & (POLLERR | POLLHUP)) {
            flood.closedByServer = true;
            break;
        }
        if (!(p.revents & POLLOUT))
            continue;
        if (pending.empty())
            pending = filler;
        const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            flood.closedByServer = true;
            break;
        }
        flood.sent += static_cast<std::size_t>(n);
        pending.erase(0, static_cast<std::size_t>(n));
    }
    // What the server said before it closed, if it still can be read.
    for (int i = 0; i < 10; ++i) {
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            flood.answer.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EAGAIN)
            break;
        else
            std::this_thread::sleep_for(20ms);
    }
    ::close(fd);
    return flood;
}

// One whole GET on a connection of its own; the status, or -1.
int StatusOf(int port, const std::string& path) {
    const int fd = Connect(port);
    if (fd < 0)
        return -1;
    const std::string request = "GET " + path +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\n\r\n";
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : -1;
}

// True once the server has closed the connection (an end or a reset is read).
bool ClosedByServer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char buffer[256];
    return ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0;
}

TEST(PreviewServerAbuse, FloodsAndHeldSocketsCostNoMemoryAndABrowserIsStillServed) {
    // This test holds well over a thousand sockets of its own.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 4096 && files.rlim_max >= 4096) {
        files.rlim_cur = 4096;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    ASSERT_GE(files.rlim_cur, 2048u) << "too few descriptors for this test";

    TempDir root;
    fs::create_directories(root / "ruffle");
    fs::create_directories(root / "out");
    WriteFile(root / "ruffle/ruffle.js", "// the player\n");
    WriteFile(root / "out/deck.htm", "<html><head></head><body>deck</body></html>\n");
    constexpr int kIdleMs = 1500;
    ServerProcess server(root / "ruffle", root / "out", kIdleMs);
    ASSERT_GT(server.port(), 0);
    const int port = server.port();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(StatusOf(port, server.path()), 200);
    const long before = server.StatusKiB("VmRSS");
    ASSERT_GT(before, 0);

    // 200 MB of header lines: refused after a few KiB.
    const Flood headers = SendFlood(port, "GET " + server.path() + " HTTP/1.1\r\n" + host,
                                    "X-Fill: " + std::string(1000, 'a') + "\r\n", 200u << 20);
    EXPECT_TRUE(headers.closedByServer);
    EXPECT_LT(headers.sent, 32u << 20) << "the server read on";
    if (!headers.answer.empty()) {
        EXPECT_EQ(headers.answer.substr(0, 12), "HTTP/1.1 431") << headers.answer;
    }

    // A body of a gigabyte, announced and sent: refused before a byte of it is read.
    const Flood body = SendFlood(
        port,
        "POST " + server.path() + " HTTP/1.1\r\nHost: evil\r\nContent-Length: 1000000000\r\n\r\n",
        std::string(1 << 16, 'b'), 1000u << 20);
    EXPECT_TRUE(body.closedByServer);
    EXPECT_LT(body.sent, 32u << 20) << "the server read the body";

    // 1,100 connections that begin a request and say no more.
    std::vector<int> held;
    for (int i = 0; i < 1100; ++i) {
        const int fd = Connect(port);
        ASSERT_GE(fd, 0) << "connection " << i;
        (void)::send(fd, "GET /", 5, MSG_NOSIGNAL);
        held.push_back(fd);
    }
    // A browser is served meanwhile, and the server keeps few of them open.
    EXPECT_EQ(StatusOf(port, server.path()), 200);
    EXPECT_LT(server.OpenDescriptors(), 200u);
    // Idle connections are closed: after the idle time none is left open.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kIdleMs) + 5s;
    std::size_t open = held.size();
    while (Clock::now() < deadline && open > 0) {
        open = 0;
        for (int fd : held)
            open += ClosedByServer(fd) ? 0 : 1;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(open, 0u) << "idle connections were kept";
    for (int fd : held)
        ::close(fd);
    EXPECT_EQ(StatusOf(port, server.path()), 200);

    const long peak = server.StatusKiB("VmHWM");
    const long after = server.StatusKiB("VmRSS");
    std::printf(
        "preview server: %ld KiB before, %ld KiB after, peak %ld KiB; header flood "
        "took %zu bytes, body flood %zu\n",
        before, after, peak, headers.sent, body.sent);
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer holds freed blocks back and maps shadow memory: no bound holds there.
    EXPECT_LT(peak - before, 8 * 1024) << "the server grew by " << peak - before << " KiB";
#endif
}

}  // namespace
