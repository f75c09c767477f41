#include "office/OfficeProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/Process.h"
#include "support/FileSystem.h"
#include "support/TempFolder.h"
#include "support/Text.h"
#include "support/Threads.h"

extern char** environ;

namespace tevrano::office {
namespace {

// Held while an office process is made and its id published; set once no more may be made
// (EndOfficeStarts).
std::mutex starting;
bool startsEnded = false;

// The office asks to be started again after it set up a new profile.
constexpr int kRestartStatus = 81;

// The thread that starts every office process. The parent-death signal is sent when the
// thread that forked the child ends, not the process, so the fork happens on a thread that
// lives as long as the program.
class Launcher {
  public:
    static Launcher& Instance() {
        static Launcher* launcher = new Launcher();  // never destroyed: it outlives every caller
        return *launcher;
    }
    // Runs `job` on the launcher thread and waits for it.
    void Run(const std::function<void()>& job) {
        std::unique_lock lock(mutex_);
        queue_.push_back(&job);
        const std::size_t ticket = ++submitted_;
        wake_.notify_all();
        done_.wait(lock, [&] { return finished_ >= ticket; });
    }

  private:
    Launcher() {
        std::thread([this] { Loop(); }).detach();
    }
    [[noreturn]] void Loop() {
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return !queue_.empty(); });
            const std::function<void()>* job = queue_.front();
            queue_.erase(queue_.begin());
            lock.unlock();
            (*job)();
            lock.lock();
            ++finished_;
            done_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<const std::function<void()>*> queue_;
    std::size_t submitted_ = 0;
    std::size_t finished_ = 0;
};

// A document URL for a local path, as the office's -env: options take it.
std::string FileUrl(const std::string& path) {
    return "file://" + support::PercentEncoded(path, "/");
}

// The child's side of the fork: only calls that are safe between fork and exec.
[[noreturn]] void BecomeOffice(pid_t parent, const char* program, char* const* argv,
                               char* const* envp, const char* folder, const char* logFile) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);  // the parent is already gone
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP)
            ::signal(s, SIG_DFL);
    }
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(logFile, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    if (in < 0 || out < 0)
        ::_exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    // Nothing of ours stays open in the office (a lock held through an inherited descriptor
    // would outlive us).
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
        for (int fd = 3; fd < 65536; ++fd)
            ::close(fd);
    }
    if (::chdir(folder) != 0)
        ::_exit(127);
    ::execve(program, argv, envp);
    ::_exit(127);
}

std::string Describe(int status) {
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("ended by signal ") + ::strsignal(WTERMSIG(status));
    return "ended";
}

// Connects to the pipe's socket; the connected descriptor or -1.
int ConnectTo(const std::string& socketPath) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::atomic<unsigned> pipeCount{0};

// The version of the office installation that `program` belongs to ("7.4"), from its
// configuration; empty text when it cannot be told.
std::string InstalledVersion(const std::string& program) {
    const std::filesystem::path xcd =
        std::filesystem::path(program).parent_path().parent_path() / "share/registry/main.xcd";
    std::ifstream in(xcd, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The value, not the schema's declaration: <prop oor:name="ooSetupVersion"><value>7.4<...
    const std::size_t name = text.find("oor:name=\"ooSetupVersion\">");
    const std::size_t value = text.find("<value>", name);
    if (name == std::string::npos || value == std::string::npos)
        return {};
    const std::size_t begin = value + 7;
    const std::size_t end = text.find('<', begin);
    const std::string version = text.substr(begin, end - begin);
    const bool plain = !version.empty() && version.size() < 16 &&
                       version.find_first_not_of("0123456789.") == std::string::npos;
    return plain ? version : std::string();
}

// "user NAME (UID)", or "user UID" for a user without a name.
std::string UserName(uid_t uid) {
    const std::string name = support::UserNameOf(uid);
    return name.empty() ? "user " + std::to_string(uid)
                        : "user " + name + " (" + std::to_string(uid) + ")";
}

// A new profile that names the pipe the office listens on, and that already knows the
// office's version, as a profile that the office has used does: otherwise the office runs its
// graphics self-tests for a new version at every start, well over a second of work that a
// conversion does not need. With the extension state of an earlier profile, the office also
// needs no second start to set that up.
//
// The pipe is named in the profile's settings (the office's ooSetupConnectionURL, read as it
// starts), not on its command line: every user can read a command line, and with the name
// another user could make the socket first. The profile lies in our private folder.
void PrepareProfile(const std::string& profile, const std::string& program,
                    const std::string& pipeName, const std::string& extensions) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(profile, ec))
        return;
    // One folder at a time: the office's folder removed meanwhile (the program is ending) is
    // not made again.
    if (fs::create_directory(profile, ec); !ec)
        fs::create_directory(profile + "/user", ec);
    if (!extensions.empty() && fs::is_directory(extensions, ec)) {
        fs::copy(extensions, profile + "/user/extensions", fs::copy_options::recursive, ec);
        if (ec)
            fs::remove_all(profile + "/user/extensions", ec);  // the office makes its own
    }
    const std::string version = InstalledVersion(program);
    std::ofstream out(profile + "/user/registrymodifications.xcu", std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
           "<item oor:path=\"/org.openoffice.Setup/Office\"><prop "
           "oor:name=\"ooSetupConnectionURL\" "
           "oor:op=\"fuse\"><value>pipe,name="
        << support::HtmlEscaped(pipeName)
        << ";urp;StarOffice.ComponentContext</value></prop></item>\n";
    if (!version.empty()) {
        out << "<item oor:path=\"/org.openoffice.Setup/Product\"><prop "
               "oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>"
            << version << "</value></prop></item>\n";
    }
    out << "</oor:items>\n";
}

}  // namespace

std::string OfficeInstanceSocket(const std::string& profile) {
    // The office's own naming: the MD5 digest of the profile's URL (as UTF-16, low byte
    // first), each byte in hexadecimal without a leading zero.
    const std::string url = FileUrl(profile);
    QByteArray utf16;
    const QString text = QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()));
    for (const QChar c : text) {
        utf16.append(static_cast<char>(c.unicode() & 0xff));
        utf16.append(static_cast<char>(c.unicode() >> 8));
    }
    std::string hex;
    for (const char byte : QCryptographicHash::hash(utf16, QCryptographicHash::Md5)) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned char>(byte));
        hex += digits;
    }
    return OfficePipeSocket("SingleOfficeIPC_" + hex);
}

void RemoveDeadSocket(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
        return;
    const int fd = ConnectTo(path);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno == ECONNREFUSED)
        ::unlink(path.c_str());
}

namespace {

// The single-instance sockets of the office profiles in `folder` and in the folders in it.
void RemoveInstanceSocketsIn(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> folders = {folder};
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            folders.push_back(it->path());
    }
    for (const fs::path& f : folders) {
        for (fs::directory_iterator it(f, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().filename().string().rfind("profile-", 0) == 0)
                RemoveDeadSocket(OfficeInstanceSocket(it->path().string()));
        }
    }
}

// The sockets of pipes named for a process that `ended` says has ended.
template <typename Ended>
void RemovePipesOf(Ended ended) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string pipes = fs::path(OfficePipeSocket("x")).parent_path().string();
    const std::string mine =
        "OSL_PIPE_" + std::to_string(::getuid()) + "_tevrano-" + std::to_string(::getuid()) + "-";
    for (fs::directory_iterator it(pipes, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(mine, 0) != 0)
            continue;
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + mine.size()));
        if (pid > 0 && ended(pid))
            RemoveDeadSocket(it->path().string());
    }
}

}  // namespace

void RemoveSocketsOfOffices(const std::string& officeFolder, pid_t owner) {
    if (!officeFolder.empty())
        RemoveInstanceSocketsIn(officeFolder);
    RemovePipesOf([owner](pid_t pid) { return pid == owner; });
}

void SweepOfficeLeftovers(const std::vector<std::string>& roots) {
    // The sockets of the offices in the folders of ended programs, then the folders.
    for (const std::string& root : roots) {
        for (const std::string& left : support::LeftoverTemporaries(root))
            RemoveInstanceSocketsIn(left);
        support::RemoveLeftoverTemporaries(root);
    }
    // The pipes of ended programs: their names hold the program's process id.
    RemovePipesOf([](pid_t pid) { return !support::ProcessRuns(pid); });
}

void EndOfficeStarts() noexcept {
    const std::lock_guard gate(starting);
    startsEnded = true;
}

std::string OfficePipeSocket(const std::string& pipeName) {
    const std::string folder = ::access("/tmp", W_OK) == 0 ? "/tmp" : "/var/tmp";
    return folder + "/OSL_PIPE_" + std::to_string(::getuid()) + "_" + pipeName;
}

bool OfficePipeAnswers(const std::string& pipeName) {
    const int fd = ConnectTo(OfficePipeSocket(pipeName));
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::string FreshOfficePipeName() {
    for (;;) {
        unsigned char bytes[8] = {};
        if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
            const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
            std::memcpy(bytes, &t, sizeof bytes);
        }
        char random[17];
        for (int i = 0; i < 8; ++i)
            std::snprintf(random + 2 * i, 3, "%02x", bytes[i]);
        const std::string name = "tevrano-" + std::to_string(::getuid()) + "-" +
                                 std::to_string(::getpid()) + "-" + std::to_string(++pipeCount) +
                                 "-" + random;
        struct stat st {};
        if (::lstat(OfficePipeSocket(name).c_str(), &st) != 0)
            return name;
    }
}

std::string OfficeProgramFor(const std::string& soffice) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(soffice, ec);
    if (!ec) {
        const std::string bin = (real.parent_path() / "soffice.bin").string();
        if (::access(bin.c_str(), X_OK) == 0)
            return bin;
    }
    return soffice;
}

OfficeProcess::OfficeProcess(const std::string& program, const std::string& profile,
                             const std::string& pipeName, const std::string& logFile,
                             std::atomic<pid_t>* pid, const std::string& extensions)
    : program_(program),
      profile_(profile),
      pipeName_(pipeName),
      logFile_(logFile),
      published_(pid) {
    PrepareProfile(profile_, program_, pipeName_, extensions);
    Spawn();
}

OfficeProcess::~OfficeProcess() {
    Kill();
}

void OfficeProcess::Spawn() {
    const std::vector<std::string> args = {
        program_,      "-env:UserInstallation=" + FileUrl(profile_),
        "--headless",  "--invisible",
        "--nologo",    "--nodefault",
        "--norestore", "--nolockcheck",
    };
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string folder = std::filesystem::path(logFile_).parent_path().string();
    // The environment as the `soffice` script sets it up, with the office's own folder as its
    // temporary folder: what it leaves there (scratch files, a killed office's socket-less
    // rest) goes with that folder.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "SAL_ENABLE_FILE_LOCKING=", 24) != 0 &&
            std::strncmp(*e, "TMPDIR=", 7) != 0)
            env.emplace_back(*e);
    }
    env.emplace_back("SAL_ENABLE_FILE_LOCKING=1");
    env.emplace_back("TMPDIR=" + folder);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // A program that is ending kills the offices whose ids are published: none is made after,
    // and one made now is published before it looks (EndOfficeStarts).
    const std::lock_guard gate(starting);
    if (startsEnded)
        throw OfficeStopped("the program is ending");
    pid_t pid = -1;
    int error = 0;
    Launcher* launcher = nullptr;
    try {
        launcher = &Launcher::Instance();
    } catch (const std::system_error& e) {
        throw OfficeLost("Cannot start '" + program_ +
                         "': " + support::ThreadStartFailure("to start LibreOffice on", e));
    }
    launcher->Run([&] {
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid == 0)
            BecomeOffice(parent, program_.c_str(), argv.data(), envp.data(), folder.c_str(),
                         logFile_.c_str());
        if (pid < 0)
            error = errno;
        else
            ::setpgid(pid, pid);  // also here, so that the group exists before anyone kills it
    });
    if (pid < 0)
        throw OfficeLost("Cannot start '" + program_ + "': " + std::strerror(error));
    pid_ = pid;
    if (published_ != nullptr)
        published_->store(pid);
    reaped_ = false;
    ended_.clear();
    exitStatus_ = -1;
}

bool OfficeProcess::Reap(bool block) {
    if (reaped_ || pid_ <= 0)
        return true;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
        if (r == 0)
            return false;
        if (r == pid_)
            break;
        if (errno == EINTR)
            continue;
        status = 0;  // someone else reaped it; nothing more to learn
        break;
    }
    reaped_ = true;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ended_ = Describe(status);
    ::kill(-pid_, SIGKILL);  // whatever it left behind in its group
    // A killed office leaves its pipe's socket behind, and an ended one the socket of its
    // single-instance pipe: they are ours to remove.
    const std::string socketPath = OfficePipeSocket(pipeName_);
    struct stat st {};
    if (::lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid())
        ::unlink(socketPath.c_str());
    RemoveDeadSocket(OfficeInstanceSocket(profile_));
    return true;
}

bool OfficeProcess::Running() {
    return !Reap(false);
}

void OfficeProcess::Kill() {
    if (pid_ <= 0 || reaped_)
        return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    Reap(true);
}

void OfficeProcess::WaitUntilListening(std::chrono::steady_clock::time_point deadline) {
    const std::string socketPath = OfficePipeSocket(pipeName_);
    for (;;) {
        if (!Running()) {
            if (exitStatus_ == kRestartStatus) {
                restarted_ = true;
                Spawn();
                continue;
            }
            const std::string said = LastWords();
            throw OfficeLost("LibreOffice ended as it started (" + ended_ + ")" +
                             (said.empty() ? std::string() : ": " + said));
        }
        const int fd = ConnectTo(socketPath);
        if (fd >= 0) {
            ucred peer{};
            socklen_t size = sizeof peer;
            const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
            ::close(fd);
            if (known && (peer.pid == pid_ || ::getpgid(peer.pid) == pid_))
                return;
            throw OfficeLost(
                "The pipe '" + pipeName_ + "' of LibreOffice is taken by " +
                (known ? "process " + std::to_string(peer.pid) + " of " + UserName(peer.uid)
                       : "another process"));
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw OfficeTimedOut("LibreOffice did not answer on its pipe in time");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void OfficeProcess::KeepExtensionsAs(const std::string& folder) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string fresh = folder + ".new-" + std::to_string(::getpid());
    fs::remove_all(fresh, ec);
    fs::copy(profile_ + "/user/extensions", fresh, fs::copy_options::recursive, ec);
    if (!ec) {
        fs::rename(fresh, folder, ec);
        if (ec) {  // an older state is there: it goes
            fs::remove_all(folder, ec);
            fs::rename(fresh, folder, ec);
        }
    }
    fs::remove_all(fresh, ec);
}

std::string OfficeProcess::LastWords() const {
    return platform::LastWords(logFile_, 2, [](const std::string& line) {
        return line.find("javaldx") == std::string::npos;  // its Java warning says nothing
    });
}

}  // namespace tevrano::office
