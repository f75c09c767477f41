// Starting a hidden child process without a shell and waiting for it.
#pragma once

#include <signal.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace tevrano::platform {

// A process that could not be started; the description names the program and the reason.
class ProcessError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A process that was not started, or was ended, because a stop was requested.
class ProcessStopped : public ProcessError {
  public:
    using ProcessError::ProcessError;
};

// The full path of the first executable file called `name` in the folders of PATH, or empty
// text when there is none. A name that holds a "/" is not searched for.
std::string FindOnPath(const std::string& name);

struct ProcessOptions {
    // Working folder of the child; empty: the caller's.
    std::string workingFolder;
    // The child's standard output and error go to this file (created or emptied); empty:
    // both are discarded. Standard input is always /dev/null.
    std::string outputFile;
    // After this long the child and everything it started is killed; none: no time limit.
    std::optional<std::chrono::milliseconds> timeLimit;
    // A stop requested here, from any thread, ends the child and everything it started (a
    // polite request, then by force after a grace period) and RunProcess throws
    // ProcessStopped; when the stop was requested already, nothing is started. A token
    // without a stop source: the stop of the calling thread's StopScope, if any.
    std::stop_token stop;
};

struct ProcessResult {
    bool exited = false;    // ended by itself (exit status in exitCode)
    int exitCode = -1;      // exit status when `exited`
    int signal = 0;         // the signal that ended it otherwise
    bool timedOut = false;  // killed because it ran past the time limit
};

// Runs `program` (a full path) with `arguments` (argument 0 included) in a process group of
// its own, waits until it ends and, when it ends or is killed, ends whatever is still
// running in its group. Throws ProcessError when the program cannot be started, and
// ProcessStopped when a stop ended it or kept it from starting.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options = {});

// One line describing how the process ended, for messages ("exit status 1").
std::string DescribeResult(const ProcessResult& result);

// Makes `stop` the stop of every process that RunProcess starts on this thread without a
// token of its own, for as long as it lives, so that a job's stop reaches the processes
// that layers below it start (the office, the interpreter). When `tempFolder` is given, the
// same processes get it as their temporary folder (TMPDIR), so that what a stopped process
// leaves there goes with the folder; a scope without one keeps that of the scope around it.
// Scopes nest.
class StopScope {
  public:
    explicit StopScope(std::stop_token stop, std::string tempFolder = {});
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

  private:
    std::stop_token previous_;
    std::string previousTemp_;
};

// The stop of the innermost StopScope of this thread; a token without a source when none.
std::stop_token CurrentStop();

// What a child said last, for a message: the last `count` lines of its output file that
// `keep` accepts (every line when `keep` is empty), joined with " / ". Lines are trimmed of
// trailing blanks and carriage returns; blank lines never count. Empty text when the file is
// missing or holds no such line.
std::string LastWords(const std::string& file, std::size_t count,
                      const std::function<bool(const std::string&)>& keep = {});

}  // namespace tevrano::platform

namespace tevrano::platform {

// Ends the process groups of the children that RunProcess is waiting for, on any thread, if
// any. Safe to call from a signal handler, so that an interrupted program leaves no child
// running.
void KillRunningChild() noexcept;

// Blocks SIGINT, SIGTERM and SIGHUP in this thread and in the threads it starts from now on,
// and returns them, for a thread (or a signalfd) that takes them.
sigset_t BlockStopSignals();

// Ends this program by `sig` as the signal itself would have, for a program that caught it to
// clean up first: its default action is restored, it is unblocked in this thread and raised.
// Returns only when the signal's default does not end a program.
void EndBySignal(int sig);

// For a program that is about to end because of a signal, called from any thread: ends the
// running children's process groups, and from now on RunProcess starts no child and does not
// return (the calling thread waits there until the program ends), so that nothing acts on the
// ended child while the program cleans up.
void StopChildren() noexcept;

}  // namespace tevrano::platform
