#include "office/Office.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "platform/UserFolders.h"
#include "support/FileSystem.h"
#include "support/TempFolder.h"
#include "support/Threads.h"

namespace tevrano::office {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::chrono::milliseconds kLongestStart{60 * 1000};

std::chrono::milliseconds StartLimit() {
    return std::min(OfficeTimeLimit(), kLongestStart);
}

// Kills a process group and waits until its leader is gone; for an office at a signal's end.
void KillAndWait(pid_t pid) noexcept {
    if (pid <= 0)
        return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    for (int i = 0; i < 300; ++i) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Set when the program is about to end because of a signal: no office starts any more.
std::atomic<bool> closing{false};
void (*endAtExit)() = nullptr;

// Where a thread that would work with the office waits for the end of a closing program, so
// that it reports nothing about the office it lost.
void WaitForTheEndIfClosing() {
    if (!closing.load())
        return;
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// A presentation of one empty slide, in the flat OpenDocument format.
constexpr const char* kTinyDeck =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" office:version=\"1.3\" "
    "office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
    "<office:master-styles><style:master-page style:name=\"Default\"/></office:master-styles>"
    "<office:body><office:presentation><draw:page draw:name=\"s1\" "
    "draw:master-page-name=\"Default\"/></office:presentation></office:body>"
    "</office:document>\n";

// What a new office sets up at its first load and its first PDF (the presentation module, the
// PDF export, fonts) is set up on a tiny presentation, before any real one. Whether that
// worked matters little: the real work finds out anyway.
void WarmUp(OfficeConnection& connection, const std::string& folder) {
    const std::string deck = folder + "/warm-up.fodp";
    const std::string pdf = folder + "/warm-up.pdf";
    {
        std::ofstream out(deck, std::ios::binary);
        out << kTinyDeck;
    }
    try {
        connection.Load(deck)->WritePdf(pdf);
    } catch (const DocumentRefused&) {
    }
    std::error_code ec;
    fs::remove(deck, ec);
    fs::remove(pdf, ec);
}

// Where the office's private folder goes: the temporary-folder root, unless its path holds
// "$" or "\\", which the office reads as the start of one of its own path variables or an
// escape in the paths it is given (a TMPDIR holding "$(" makes it abort as it loads a
// document); then /tmp, or /var/tmp when /tmp cannot be written.
std::string OfficeFolderRoot() {
    const std::string root = support::TemporaryFolderRoot();
    if (root.find_first_of("$\\") == std::string::npos)
        return root;
    return ::access("/tmp", W_OK | X_OK) == 0 ? "/tmp" : "/var/tmp";
}

}  // namespace

// The lock is ".~lock.<name>#"; the scratch files are "lu", the process id, a few more
// letters or digits, ".tmp".
void RemoveWhatALostOfficeLeft(const std::string& pdf, pid_t pid) {
    const fs::path target(pdf);
    const fs::path folder = target.parent_path();
    std::error_code ec;
    fs::remove(target, ec);
    fs::remove(folder / (".~lock." + target.filename().string() + "#"), ec);
    if (pid <= 0)
        return;
    const std::string scratch = "lu" + std::to_string(pid);
    std::vector<fs::path> left;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > scratch.size() + 4 && name.rfind(scratch, 0) == 0 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0)
            left.push_back(it->path());
    }
    for (const fs::path& file : left)
        fs::remove(file, ec);
}

Office::Office(Options options) : options_(std::move(options)) {}

Office::~Office() {
    End();
}

void Office::StartInBackground() {
    std::lock_guard lock(state_);
    if (closing.load() || ending_ || process_ || starting_.valid())
        return;
    try {
        starting_ = std::async(std::launch::async, [this] { StartNow(); });
    } catch (const std::system_error&) {
        // No thread to start it on now: the next go starts it itself.
    }
}

void Office::StartNow() {
    std::string soffice =
        options_.soffice.empty() ? platform::FindOnPath("soffice") : options_.soffice;
    if (soffice.empty())
        throw OfficeLost("LibreOffice (soffice) was not found on PATH");
    std::unique_lock lock(state_);
    if (ending_ || closing.load())
        throw OfficeStopped("the office is being ended");
    if (folder_.empty()) {
        try {
            folder_ = support::MakeTemporaryFolderIn(OfficeFolderRoot(), "tevrano-office-");
        } catch (const support::FileSystemError& e) {
            throw OfficeLost(e.what());
        }
    }
    const int start = ++starts_;
    std::string pipe = start == 1 ? options_.pipeName : std::string();
    if (pipe.empty() || OfficePipeAnswers(pipe))
        pipe = FreshOfficePipeName();
    const std::string cache = platform::CacheFolder();
    const std::string extensions = cache.empty() ? std::string() : cache + "/office-extensions";
    process_ = std::make_unique<OfficeProcess>(
        OfficeProgramFor(soffice), folder_ + "/profile-" + std::to_string(start), pipe,
        folder_ + "/office-" + std::to_string(start) + ".log", &pid_, extensions);
    OfficeProcess& process = *process_;
    lock.unlock();
    // Waiting and connecting happen without the lock, so that Abort and End can act.
    const auto deadline = Clock::now() + StartLimit();
    const std::string late =
        "LibreOffice did not answer within " + DescribeLimit(StartLimit()) + " of its start";
    try {
        process.WaitUntilListening(deadline);
    } catch (const OfficeTimedOut&) {
        throw OfficeTimedOut(late);
    }
    if (process.Restarted() && !extensions.empty())
        process.KeepExtensionsAs(extensions);  // the next profiles start with it
    // An office can be ended while this program writes to it over its pipe (a stop, a time
    // limit, the program's end): that write must fail as a write, not end the program with
    // SIGPIPE. The processes this program starts get the default back (platform/Process.h,
    // OfficeProcess.h).
    static std::once_flag ignorePipeSignal;
    std::call_once(ignorePipeSignal, [] { ::signal(SIGPIPE, SIG_IGN); });
    std::unique_ptr<OfficeConnection> connection;
    WithinLimit(
        deadline,
        [&] {
            connection = std::make_unique<OfficeConnection>(process.pipeName());
            WarmUp(*connection, folder_);
        },
        late);
    if (endAtExit != nullptr) {
        // Registered once the UNO run-time is set up.
        static std::once_flag atExit;
        std::call_once(atExit, [] { std::atexit(endAtExit); });
    }
    lock.lock();
    connection_ = std::move(connection);
}

void Office::WaitForStart() {
    bool ended = false;
    {
        std::lock_guard lock(state_);
        if (connection_) {
            if (process_ && process_->Running())
                return;
            ended = true;
        }
    }
    if (ended)
        Drop();  // it ended while it waited for work: a new one is started
    std::future<void> starting;
    bool here = false;
    {
        std::lock_guard lock(state_);
        if (!starting_.valid()) {
            try {
                starting_ = std::async(std::launch::async, [this] { StartNow(); });
            } catch (const std::system_error&) {
                here = true;  // no thread for it: the caller, who waits anyway, starts it
            }
        }
        starting = std::move(starting_);
    }
    if (here)
        StartNow();
    else
        starting.get();
}

void Office::WaitUntilReady() {
    std::lock_guard work(work_);
    WaitForStart();
}

void Office::WithinLimit(Clock::time_point deadline, const std::function<void()>& work,
                         const std::string& late) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool timedOut = false;
    // At the deadline the office goes, and with it the connection that `work` waits on.
    std::thread watchdog =
        support::StartThread<OfficeLost>("to watch the time limit of LibreOffice", [&] {
            std::unique_lock lock(m);
            if (!cv.wait_until(lock, deadline, [&] { return done; })) {
                timedOut = true;
                const pid_t pid = pid_.load();
                if (pid > 0)
                    ::kill(-pid, SIGKILL);
            }
        });
    auto finish = [&] {
        {
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_all();
        watchdog.join();
    };
    try {
        work();
    } catch (...) {
        finish();
        if (timedOut)
            throw OfficeTimedOut(late);
        throw;
    }
    finish();
}

bool Office::Started() {
    std::lock_guard lock(state_);
    return starting_.valid() || (process_ && process_->Running());
}

void Office::Go(const std::string& presentation, const std::function<void(OfficeDocument&)>& work,
                pid_t* lost) {
    std::lock_guard hold(work_);
    aborted_.store(false);
    // A stop of the calling job ends the office: what it does for the job cannot be called
    // back any other way.
    const std::stop_token stop = platform::CurrentStop();
    if (stop.stop_requested())
        throw OfficeStopped("the conversion was stopped");
    const std::stop_callback onStop(stop, [this] { Abort(); });
    try {
        WaitForStart();
        WithinLimit(
            Clock::now() + OfficeTimeLimit(),
            [&] {
                const std::unique_ptr<OfficeDocument> document = connection_->Load(presentation);
                work(*document);
            },
            "LibreOffice did not finish within " + DescribeOfficeTimeLimit() + " and was stopped");
    } catch (const OfficeLost& e) {
        WaitForTheEndIfClosing();
        std::string why = e.what();
        const bool timedOut = dynamic_cast<const OfficeTimedOut*>(&e) != nullptr;
        {
            std::lock_guard lock(state_);
            if (process_) {
                if (lost != nullptr)
                    *lost = process_->pid();
                if (!process_->Running() && !timedOut && !aborted_.load())
                    why += " (LibreOffice " + process_->howItEnded() + ")";
            }
        }
        Drop();
        if (aborted_.load()) {
            StartInBackground();
            throw OfficeStopped("the conversion was stopped");
        }
        if (timedOut)
            throw OfficeTimedOut(why);
        throw OfficeLost(why);
    }
}

void Office::MakePdf(const std::string& presentation, const std::string& pdf) {
    for (int attempt = 1;; ++attempt) {
        pid_t lost = -1;
        try {
            Go(
                presentation, [&](OfficeDocument& document) { document.WritePdf(pdf); }, &lost);
            return;
        } catch (const OfficeStopped&) {
            throw;
        } catch (const OfficeLost&) {
            RemoveWhatALostOfficeLeft(pdf, lost);
            if (attempt == 2)
                throw;
        }
    }
}

void Office::Drop() noexcept {
    std::unique_ptr<OfficeConnection> connection;
    std::unique_ptr<OfficeProcess> process;
    std::future<void> starting;
    {
        std::lock_guard lock(state_);
        connection = std::move(connection_);
        process = std::move(process_);
        starting = std::move(starting_);
        pid_.store(-1);
    }
    if (process)
        ::kill(-process->pid(), SIGKILL);  // a start under way gives up at once
    if (starting.valid()) {
        try {
            starting.get();
        } catch (...) {
        }
        std::lock_guard lock(state_);
        if (!process)
            process = std::move(process_);
        if (!connection)
            connection = std::move(connection_);
        pid_.store(-1);
    }
    connection.reset();
    if (process)
        process->Kill();
}

void Office::Abort() noexcept {
    aborted_.store(true);
    const pid_t pid = pid_.load();
    if (pid > 0)
        ::kill(-pid, SIGKILL);
}

void Office::End() {
    std::future<void> starting;
    {
        std::lock_guard lock(state_);
        ending_ = true;
        starting = std::move(starting_);
    }
    if (starting.valid()) {
        // A start under way is not waited out: its process goes at once.
        const pid_t pid = pid_.load();
        if (pid > 0)
            ::kill(-pid, SIGKILL);
        try {
            starting.get();
        } catch (...) {
        }
    }
    std::unique_lock work(work_, std::try_to_lock);
    if (!work.owns_lock()) {
        Abort();  // a conversion under way ends with the office
        work.lock();
    }
    std::unique_ptr<OfficeConnection> connection;
    std::unique_ptr<OfficeProcess> process;
    std::string folder;
    {
        std::lock_guard lock(state_);
        connection = std::move(connection_);
        process = std::move(process_);
        folder.swap(folder_);
        pid_.store(-1);
    }
    // The office is not asked to end: its profile is private and goes with it, so nothing of
    // its own shutdown is needed. The connection goes while the office still runs, and with
    // it the bridge's threads, so that no call or write of the bridge can meet an office that
    // is ending; only then is the office killed.
    connection.reset();
    if (process)
        process->Kill();
    if (!folder.empty()) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::lock_guard lock(state_);
    ending_ = false;
}

void Office::KillNow() noexcept {
    // An office being started holds the lock while its folder and process are made (the lock
    // is held only for moments, never while the office works): that is waited for first (up
    // to two seconds, for a machine under load), so that a process made just now is killed
    // too and its folder is known; no other is made once the program is closing
    // (StopStartingOffices).
    std::string folder;
    for (int i = 0; i < 200; ++i) {
        std::unique_lock lock(state_, std::try_to_lock);
        if (lock.owns_lock()) {
            folder = folder_;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    KillAndWait(pid_.load());
    // The killed office's sockets stay behind it: they go too, found by the office's folder.
    try {
        RemoveSocketsOfOffices(folder, ::getpid());
    } catch (...) {
    }
}

void StopStartingOffices() noexcept {
    closing.store(true);
    EndOfficeStarts();  // also the second start of a new profile, which its office's own thread
                        // makes
}

void EndOfficesAtExit(void (*end)()) {
    endAtExit = end;
}

void SweepLeftovers() {
    std::vector<std::string> roots = {support::TemporaryFolderRoot()};
    if (OfficeFolderRoot() != roots.front())
        roots.push_back(OfficeFolderRoot());
    SweepOfficeLeftovers(roots);
}

}  // namespace tevrano::office
