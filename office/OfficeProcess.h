// One LibreOffice process: started headless with a private profile, listening on a private
// pipe, tied to the life of this program, and ended on demand.
//
// The process that is started is the office itself (soffice.bin beside the `soffice` found on
// PATH; `soffice` is a script that would start a launcher, which starts the office in turn).
// It runs in a process group of its own, with the parent-death signal set to SIGKILL: when
// this program ends in any way, even killed, the office goes with it. Its standard output and
// error go to a log file whose last lines explain a failure.
//
// The pipe's socket lies at /tmp/OSL_PIPE_<uid>_<pipe name> (the office's own naming). The
// name is handed to the office in its private profile, never on its command line, so that no
// other user can know it before the office has made the socket. A socket of that name that
// answers before the office started belongs to someone else: the caller picks another name. Once
// the office listens, the peer behind the socket is checked to be this very process (or one of its
// group) before anyone talks to it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "office/OfficeErrors.h"

namespace tevrano::office {

// The path of the socket that the office makes for a pipe name.
std::string OfficePipeSocket(const std::string& pipeName);

// The socket of the single-instance pipe that an office with that profile makes
// (/tmp/OSL_PIPE_<uid>_SingleOfficeIPC_<digest of the profile's URL>), which an ended office
// leaves behind.
std::string OfficeInstanceSocket(const std::string& profile);

// Removes a socket of this user that nobody listens on any more; anything else stays.
void RemoveDeadSocket(const std::string& path);

// Removes the sockets that the offices of process `owner` left: those of the pipes named for
// it, and the single-instance sockets of the profiles in `officeFolder` (when given).
void RemoveSocketsOfOffices(const std::string& officeFolder, pid_t owner);

// Removes what offices of programs that were killed left behind: the folders of ended
// programs in `roots` (support/TempFolder.h, LeftoverTemporaries) with the sockets of the
// offices whose profiles lie in them, and the sockets of pipes named for an ended process.
// Nothing of another user, and nothing of a process that runs, is touched.
void SweepOfficeLeftovers(const std::vector<std::string>& roots);

// From now on no office process is started (a program that ends because of a signal): one
// being started as this is called has its process made and its id published (the `pid` of
// OfficeProcess) before this returns, so that it can be killed; a later start throws
// OfficeStopped. For good: the program is about to end.
void EndOfficeStarts() noexcept;

// True when something listens on that pipe name now (a connection is accepted).
bool OfficePipeAnswers(const std::string& pipeName);

// A pipe name unique to this user and process that nobody listens on: "tevrano-<uid>-<pid>-
// <count>-<random>".
std::string FreshOfficePipeName();

// The office program to start for the `soffice` found at `soffice`: soffice.bin beside the
// file that it links to when there is one, `soffice` itself otherwise.
std::string OfficeProgramFor(const std::string& soffice);

class OfficeProcess {
  public:
    // Starts `program` for the profile folder `profile`, listening on `pipeName`, with its
    // output going to `logFile`. Returns once the process runs; throws OfficeLost when it
    // cannot be started. The process id is also kept in `pid` when given, anew whenever the
    // process is started again, for other threads.
    //
    // A missing profile is made knowing the office's version, so that the office skips the
    // self-tests of a new version (over a second at every start otherwise), and with the
    // extension state in `extensions` when that folder exists (the "user/extensions" of a
    // profile that this office has set up before), so that it needs no second start.
    OfficeProcess(const std::string& program, const std::string& profile,
                  const std::string& pipeName, const std::string& logFile,
                  std::atomic<pid_t>* pid = nullptr, const std::string& extensions = {});
    // Ends the process and its group if it still runs (see Kill).
    ~OfficeProcess();
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    // Waits until the office listens on its pipe, at most until `deadline`. A first start
    // with a new profile asks to be started again (exit status 81): that is done here. Throws
    // OfficeLost when the process ended or when the pipe belongs to another process, and
    // OfficeTimedOut when the deadline passed (the process is left running; the caller
    // decides).
    void WaitUntilListening(std::chrono::steady_clock::time_point deadline);

    // True while the process has not ended.
    bool Running();
    // Ends the process group with SIGKILL and reaps the process. Safe to call twice.
    void Kill();

    pid_t pid() const { return pid_; }
    // True when the office asked to be started again after setting up its profile: its
    // extension state is then new (see KeepExtensionsAs).
    bool Restarted() const { return restarted_; }
    // Keeps the profile's extension state as `folder` (replacing an older one), for the next
    // profiles. Failures are ignored: the state is only a shortcut.
    void KeepExtensionsAs(const std::string& folder) const;
    const std::string& pipeName() const { return pipeName_; }
    // How the process ended ("exit status 1", "ended by signal Killed"), or empty text.
    const std::string& howItEnded() const { return ended_; }
    // The office's last meaningful lines of output, joined with " / ".
    std::string LastWords() const;

  private:
    void Spawn();
    bool Reap(bool block);

    std::string program_;
    std::string profile_;
    std::string pipeName_;
    std::string logFile_;
    std::atomic<pid_t>* published_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    bool restarted_ = false;
    std::string ended_;
    int exitStatus_ = -1;
};

}  // namespace tevrano::office
