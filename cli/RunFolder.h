// The run's own temporary folder as TMPDIR, and the signals that end a run: the thread that
// takes them ends what the run started and removes what it leaves behind.
#pragma once

#include <signal.h>

#include <string>

namespace tevrano::cli {

// Waits for the end of the program once a signal has asked for it, so that a thread that
// would report something reports nothing: what fails then fails because the run is being
// ended.
void HoldIfInterrupted();

// Makes TMPDIR name the run's own folder (tevrano::support::RunFolder), so that LibreOffice's
// folders, the interpreter's output and what LibreOffice itself leaves there all lie in it. An
// empty folder (one that could not be made) changes nothing.
void UseAsTemporaryFolder(const std::string& runFolder);

// Waits for SIGINT, SIGTERM or SIGHUP (blocked in every other thread). Then it ends the
// running child and everything in its group and the office, removes the run's temporary
// folder and any half-written replacement of the movie or the page, and lets the signal end
// the program.
[[noreturn]] void WatchSignals(sigset_t stopSignals, std::string runTemp);

}  // namespace tevrano::cli
