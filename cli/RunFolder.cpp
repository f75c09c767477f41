#include "cli/RunFolder.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "convert/ConversionLock.h"
#include "office/OfficePool.h"
#include "platform/Process.h"
#include "support/ReplaceFile.h"
#include "support/TempFolder.h"

namespace tevrano::cli {
namespace {

// Set as soon as a signal asks the program to end: from then on it reports nothing (what
// fails now fails because the run is being ended), and a thread that would report waits for
// the end instead.
std::atomic<bool> interrupted{false};

}  // namespace

void HoldIfInterrupted() {
    while (interrupted.load())
        std::this_thread::sleep_for(std::chrono::hours(1));
}

void UseAsTemporaryFolder(const std::string& runFolder) {
    if (!runFolder.empty())
        ::setenv("TMPDIR", runFolder.c_str(), 1);
}

void WatchSignals(sigset_t stopSignals, std::string runTemp) {
    int sig = 0;
    while (::sigwait(&stopSignals, &sig) != 0) {
    }
    interrupted.store(true);
    tevrano::platform::StopChildren();
    tevrano::office::EndSharedOfficeNow();
    tevrano::support::RemoveUnfinishedReplacements();
    tevrano::convert::RemoveHeldLockFiles();
    tevrano::support::RemoveFolderTree(runTemp);
    tevrano::platform::EndBySignal(sig);
    ::_exit(128 + sig);
}

}  // namespace tevrano::cli
