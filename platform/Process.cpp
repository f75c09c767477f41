/*
 * Starts child programs, each in a process group of its own, waits for them and clears up the
 * group afterwards. RunProcess is steered by state of the whole program (the slots of running
 * groups and the stopping flag) and by state of its thread (a stop token and a temporary folder),
 * which StopScope sets and puts back. StopChildren raises the flag and then kills the noted
 * groups, while RunProcess notes its group and then looks at the flag; with both orders kept, a
 * noted child is caught by one side or the other.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <thread>

extern char** environ;

namespace tevrano::platform {
namespace {

// The process groups of the children being waited for, one slot each, for KillRunningChild:
// conversions side by side (a batch) each wait for one of their own.
constexpr std::size_t kGroupSlots = 64;
// A slot holds 0 when it is free, otherwise the child's pid, which is also the id of its group.
std::array<std::atomic<pid_t>, kGroupSlots> runningGroups{};

// Notes a running group; the slot it took, or kGroupSlots when all are taken (the group then
// goes unnoted: it still ends with its waiter).
std::size_t NoteGroup(pid_t pid) {
    for (std::size_t i = 0; i < kGroupSlots; ++i) {
        pid_t free = 0;
        // The exchange succeeds only while the slot still holds 0, so two threads cannot take the
        // same one. A failure overwrites `free`, which is why it is set anew for each slot.
        if (runningGroups[i].compare_exchange_strong(free, pid))
            return i;
    }
    return kGroupSlots;
}

void ForgetGroup(std::size_t slot) {
    if (slot < kGroupSlots)
        runningGroups[slot].store(0);
}
std::atomic<bool> stopping{false};
thread_local std::stop_token threadStop;
thread_local std::string threadTemp;

// The environment of a child: ours, with TMPDIR set to `temp` when it is not empty.
class ChildEnvironment {
  public:
    explicit ChildEnvironment(const std::string& temp) {
        if (temp.empty())
            return;
        // The list borrows the strings of environ and the text of tmpdir_, so it holds only while
        // this object stays in place. An inherited TMPDIR is left out, or the child would have two
        // entries of that name.
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "TMPDIR=", 7) != 0)
                pointers_.push_back(*e);
        }
        tmpdir_ = "TMPDIR=" + temp;
        pointers_.push_back(tmpdir_.data());
        pointers_.push_back(nullptr);
    }
    // Without a folder the list is empty and the child gets environ itself.
    char** get() { return pointers_.empty() ? environ : pointers_.data(); }

  private:
    std::string tmpdir_;
    std::vector<char*> pointers_;
};

// Where a thread waits for the end of a program that StopChildren has stopped.
[[noreturn]] void Park() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// The test for a regular file is needed because folders usually carry the execute bit as well.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Reaps `pid` if it has ended; true then, with the status in `status`.
bool Reap(pid_t pid, int& status, bool block) {
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        if (r == pid)
            return true;
        // Zero comes back only with WNOHANG and means that the child is still running.
        if (r == 0)
            return false;
        if (errno != EINTR)
            return true;  // nothing left to wait for
    }
}

// Ends the group: a polite request first, then, after a grace period, by force.
void EndGroup(pid_t pid, bool leaderRunning, int& status) {
    ::kill(-pid, SIGTERM);
    bool reaped = !leaderRunning;
    // Up to 100 rounds of 30 ms, about 3 seconds of grace; the wait is over as soon as the leader
    // is reaped.
    for (int i = 0; i < 100 && !reaped; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        reaped = Reap(pid, status, false);
    }
    ::kill(-pid, SIGKILL);
    // The killed leader still has to be reaped, or it would remain as a zombie.
    if (!reaped)
        Reap(pid, status, true);
}

// Releases the spawn actions and attributes on each way out of RunProcess, exceptions included.
// Copying is barred because two copies would destroy the same objects.
class SpawnSetup {
  public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attr_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

}  // namespace

std::string FindOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return {};
    std::string folders = path;
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        // Relative entries such as "bin" are passed over like empty ones.
        std::string folder = folders.substr(start, end - start);
        // An empty entry means the current folder; we never search it for programs.
        if (!folder.empty() && folder.front() == '/') {
            const std::string candidate = folder + "/" + name;
            if (IsExecutableFile(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
    if (stopping.load())
        Park();
    // The caller's own token comes first; one that can no longer be stopped gives way to the
    // thread's.
    const std::stop_token stop = options.stop.stop_possible() ? options.stop : threadStop;
    if (stop.stop_requested())
        throw ProcessStopped("'" + program + "' was not started: the job was stopped");
    SpawnSetup setup;
    // The child carries out these actions in the order they are added: the output file is opened
    // before the change of folder, so a relative outputFile counts from the caller's folder.
    posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string out = options.outputFile.empty() ? "/dev/null" : options.outputFile;
    posix_spawn_file_actions_addopen(&setup.actions_, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Both streams share one open file and its position, so neither overwrites the other.
    posix_spawn_file_actions_adddup2(&setup.actions_, STDOUT_FILENO, STDERR_FILENO);
    if (!options.workingFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(&setup.actions_, options.workingFolder.c_str());
    }
    // A child inherits blocked and ignored signals. Without the empty mask and the default
    // actions, a child started after BlockStopSignals would not react to the SIGTERM of EndGroup.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&setup.attr_, &none);
    posix_spawnattr_setsigdefault(&setup.attr_, &defaults);
    // Group 0 means a new group whose id is the child's pid, so kill(-pid, ...) reaches the child
    // and its descendants that stay in the group.
    posix_spawnattr_setpgroup(&setup.attr_, 0);
    posix_spawnattr_setflags(
        &setup.attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    ChildEnvironment environment(threadTemp);
    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, program.c_str(), &setup.actions_, &setup.attr_, argv.data(),
                                  environment.get());
    if (err != 0) {
        std::string why = std::strerror(err);
        // ENOENT can also come from the change of folder; when the program itself is there, the
        // message names the working folder.
        if (!options.workingFolder.empty() && err == ENOENT && IsExecutableFile(program))
            why += " (working folder '" + options.workingFolder + "')";
        throw ProcessError("Cannot start '" + program + "': " + why);
    }
    const std::size_t slot = NoteGroup(pid);
    // StopChildren may have run after the check at the top and before the group was noted, so this
    // child is killed here.
    if (stopping.load()) {
        ::kill(-pid, SIGKILL);
        Park();
    }

    ProcessResult result;
    int status = 0;
    bool stopped = false;
    // When nothing can cut the wait short, the thread simply blocks; otherwise it polls.
    if (!options.timeLimit && !stop.stop_possible()) {
        Reap(pid, status, true);
        ::kill(-pid, SIGKILL);  // whatever it left behind in its group
    } else {
        using Clock = std::chrono::steady_clock;
        const auto deadline =
            options.timeLimit ? std::optional(Clock::now() + *options.timeLimit) : std::nullopt;
        bool ended = false;
        // The pauses run 5, 10, 20, 40 and then 80 ms, where they stay.
        auto pause = std::chrono::milliseconds(5);
        // The order of the tests decides the outcome: a child found ended counts as ended even
        // past the deadline, and a passed deadline counts as a timeout even when a stop came too,
        // because `stopped` is then not set.
        while (!(ended = Reap(pid, status, false)) && !(deadline && Clock::now() >= *deadline) &&
               !(stopped = stop.stop_requested())) {
            std::this_thread::sleep_for(pause);
            if (pause < std::chrono::milliseconds(50))
                pause *= 2;
        }
        if (!ended) {
            result.timedOut = !stopped;
            EndGroup(pid, true, status);
        } else {
            ::kill(-pid, SIGKILL);
        }
    }
    if (stopping.load())
        Park();
    ForgetGroup(slot);
    if (stopped)
        throw ProcessStopped("'" + program + "' was stopped");

    // A child that answers SIGTERM with a normal exit after the time limit leaves `exited` false,
    // though exitCode is filled in.
    if (WIFEXITED(status)) {
        result.exited = !result.timedOut;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::string DescribeResult(const ProcessResult& result) {
    // Asked first, because a timed-out result may carry a signal as well.
    if (result.timedOut)
        return "stopped after running too long";
    if (result.exited)
        return "exit status " + std::to_string(result.exitCode);
    if (result.signal != 0)
        return std::string("ended by signal ") + ::strsignal(result.signal);
    return "ended";
}

// The outer folder is copied and not moved, since it stays in force when tempFolder is empty. The
// token is replaced in either case, even by one without a source.
StopScope::StopScope(std::stop_token stop, std::string tempFolder)
    : previous_(std::move(threadStop)), previousTemp_(threadTemp) {
    threadStop = std::move(stop);
    if (!tempFolder.empty())
        threadTemp = std::move(tempFolder);
}

// Each scope puts back what it found, so scopes must end on their own thread and in reverse order.
StopScope::~StopScope() {
    threadStop = std::move(previous_);
    threadTemp = std::move(previousTemp_);
}

std::stop_token CurrentStop() {
    return threadStop;
}

std::string LastWords(const std::string& file, std::size_t count,
                      const std::function<bool(const std::string&)>& keep) {
    std::ifstream in(file);
    std::deque<std::string> last;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty() || (keep && !keep(line)))
            continue;
        // With a count of 2, the lines a, b and c leave "b / c"; no more than `count` lines are
        // kept between rounds.
        last.push_back(line);
        if (last.size() > count)
            last.pop_front();
    }
    std::string out;
    for (const std::string& line : last)
        out += (out.empty() ? "" : " / ") + line;
    return out;
}

void KillRunningChild() noexcept {
    for (const std::atomic<pid_t>& slot : runningGroups) {
        const pid_t group = slot.load();
        // A free slot holds 0, and kill with 0 would signal this program's own group.
        if (group > 0)
            ::kill(-group, SIGKILL);
    }
}

void StopChildren() noexcept {
    stopping.store(true);
    KillRunningChild();
}

sigset_t BlockStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stopSignals, sig);
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}

void EndBySignal(int sig) {
    ::signal(sig, SIG_DFL);
    // The default action is in place before the signal is unblocked, because one already pending
    // is delivered at that moment and must not reach the old handler.
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
}

}  // namespace tevrano::platform
