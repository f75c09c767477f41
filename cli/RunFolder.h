// The run's own temporary folder, and the signals that end a run: the thread that takes them
// ends what the run started and removes what it leaves behind.
#pragma once

#include <signal.h>

#include <string>

namespace tevrano::cli {

// Waits for the end of the program once a signal has asked for it, so that a thread that
// would report something reports nothing: what fails then fails because the run is being
// ended.
void HoldIfInterrupted();

// Blocks SIGINT, SIGTERM and SIGHUP in this thread and in the threads it starts from now on,
// and returns them, for WatchSignals.
sigset_t BlockStopSignals();

// A private temporary folder for one run, made in the temporary-folder root; TMPDIR then
// names it, so that LibreOffice's folders, the interpreter's output and what LibreOffice
// itself leaves there all lie in it. Empty text when it cannot be made.
std::string MakeRunTempFolder();

// Removes the folder; tried again while it is still there, as a thread that is being stopped
// may put one more file into it meanwhile.
void RemoveFolder(const std::string& folder);

// Waits for SIGINT, SIGTERM or SIGHUP (blocked in every other thread). Then it ends the
// running child and everything in its group and the office, removes the run's temporary
// folder and any half-written replacement of the movie or the page, and lets the signal end
// the program.
[[noreturn]] void WatchSignals(sigset_t stopSignals, std::string runTemp);

}  // namespace tevrano::cli
