#include "cli/Batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cli/RunFolder.h"
#include "cli/TerminalHost.h"
#include "convert/ConversionLock.h"
#include "convert/WebPlayer.h"
#include "office/OfficePool.h"
#include "platform/Process.h"
#include "preview/RufflePage.h"
#include "support/FileSystem.h"
#include "support/ReplaceFile.h"
#include "support/Text.h"
#include "support/Threads.h"
#include "video/VideoPage.h"

namespace tevrano::cli {
namespace {

using Clock = std::chrono::steady_clock;

struct Tally {
    std::mutex mutex;  // also keeps the result lines whole
    int converted = 0;
    int failed = 0;
    int skipped = 0;
    bool reportLost = false;                         // a line of the report was not written
    std::vector<std::pair<int, std::string>> lines;  // of the failed list, by deck number
};

// Whether `path` is a regular file, with its facts in `st`.
bool RegularFile(const std::string& path, struct stat& st) {
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether `a` was changed after `b`.
bool Newer(const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec > b.st_mtim.tv_sec
                                                : a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

// Writes the failed list: replaced whole, so that a later run reads this run's or the one
// before's. False, with the reason said, when it cannot be written.
bool WriteFailedList(const std::string& file, std::vector<std::pair<int, std::string>> lines) {
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& entry : lines)
        text += entry.second + "\n";
    try {
        support::ReplaceFileWithBytes(tevrano::support::AbsolutePath(file), text);
        return true;
    } catch (const std::exception& e) {
        PrintLine(std::string("tevrano-convert: the failed list could not be written: ") +
                  e.what());
        return false;
    }
}

// Prints the result line of a presentation, adds it to the report and counts it.
void Conclude(const Job& job, const ReportLine& outcome, const BatchOptions& options,
              Tally& tally) {
    HoldIfInterrupted();
    std::string line;
    if (outcome.status == "converted")
        line = "converted: " + support::EscapedForLine(job.given) + " -> " +
               support::EscapedForLine(job.output) + "/output.swf";
    else
        line = outcome.status + ": " + support::EscapedForLine(job.given) + ": " +
               support::EscapedForLine(outcome.cause);
    std::lock_guard lock(tally.mutex);
    std::cout << line << "\n";
    std::cout.flush();
    if (options.report != nullptr && !options.report->Add(outcome)) {
        PrintLine("tevrano-convert: the report could not be written: " +
                  std::string(std::strerror(errno)));
        tally.reportLost = true;
    }
    if (outcome.status == "converted") {
        ++tally.converted;
    } else if (outcome.status == "failed") {
        ++tally.failed;
        tally.lines.emplace_back(job.number, ListLine(job.presentation));
    } else {
        ++tally.skipped;
    }
}

// Converts one presentation of the batch into its folder, made when missing, inside the
// folder's lock. `prefix` ("[3/10] ") leads its lines.
ReportLine ConvertOne(const Job& job, const std::string& prefix, const BatchOptions& options,
                      const tevrano::convert::ConversionSettings& settings) {
    PrintLine("tevrano-convert: " + prefix + job.presentation + " into " + job.output);
    ReportLine outcome{job.given, job.output, "failed", {}, std::nullopt, 0};
    if (!job.failure.empty()) {
        outcome.cause = job.failure;
        return outcome;
    }
    if (!job.skip.empty()) {
        outcome.status = "skipped";
        outcome.cause = job.skip;
        return outcome;
    }
    tevrano::convert::ConversionRequest request = options.request;
    request.presentation = job.presentation;
    request.outputFolder = job.output;
    request.pageOnlyWithMovie = true;
    TerminalHost host(prefix);
    // A folder that another run removed between the two steps (its deck failed) is made again.
    bool made = false;
    std::optional<tevrano::convert::ConversionLock> lock;
    for (int attempt = 1; !lock && outcome.cause.empty(); ++attempt) {
        made = ::mkdir(job.output.c_str(), 0777) == 0;
        if (!made && errno != EEXIST) {
            outcome.cause = "Cannot make the folder '" + job.output + "': " + std::strerror(errno);
        } else if (const std::string why = WhyNotOurFolder(job.output); !why.empty()) {
            outcome.cause = "'" + job.output + "': " + why;
        } else {
            try {
                lock.emplace(tevrano::convert::OutputFolderLockFile(job.output), true, host,
                             std::stop_token{});
            } catch (const tevrano::convert::LockError& e) {
                if (e.code() != ENOENT || attempt == 3)
                    outcome.cause = e.what();
            }
        }
    }
    if (!outcome.cause.empty()) {
        PrintLine(prefix + outcome.cause);
        return outcome;
    }
    // What a run killed in this folder left half written goes first, also for a deck skipped.
    tevrano::convert::RemoveLeftReplacements(request);
    if (options.resume) {
        outcome.cause = UpToDate(job, request);
        if (!outcome.cause.empty()) {
            outcome.status = "skipped";
            return outcome;
        }
    }
    request.outputFolderHeld = true;
    const bool done = tevrano::convert::RunConversion(request, host, settings).Completed();
    if (host.slides() > 0)
        outcome.slides = host.slides();
    if (done) {
        outcome.status = "converted";
        return outcome;
    }
    outcome.cause =
        host.firstMessage().empty() ? "the conversion did not complete" : host.firstMessage();
    // A failed presentation leaves nothing new behind: not even the folder made for it.
    lock.reset();
    if (made)
        (void)::rmdir(job.output.c_str());
    return outcome;
}

}  // namespace

std::string UpToDate(const Job& job, const tevrano::convert::ConversionRequest& request) {
    const std::string movie = job.output + "/output.swf";
    struct stat deck {};
    struct stat made {};
    if (::stat(job.presentation.c_str(), &deck) != 0 || !RegularFile(movie, made) ||
        !Newer(made, deck))
        return {};
    std::vector<std::string> needed{tevrano::convert::PlayerPagePath(job.presentation, job.output)};
    if (request.webPlayer) {
        needed.push_back(tevrano::convert::WebPlayerPagePath(job.presentation, job.output));
        needed.push_back(job.output + "/" + std::string(preview::kRuffleFolderName) + "/ruffle.js");
    }
    if (request.video.make) {
        // A video older than the movie is of a conversion before.
        const std::string video =
            tevrano::convert::VideoPathOf(request.video, job.presentation, job.output);
        struct stat recorded {};
        if (!RegularFile(video, recorded) || Newer(made, recorded))
            return {};
        needed.push_back(tevrano::video::VideoPosterPath(video));
        needed.push_back(tevrano::video::VideoPagePath(video));
    }
    for (const std::string& file : needed) {
        struct stat st {};
        if (!RegularFile(file, st))
            return {};
    }
    return "its movie '" + movie + "' is newer than it (--resume)";
}

std::string ListLine(const std::string& path) {
    std::string line = support::EscapedForLine(path);
    // Blanks at the end of a line are no part of the name unless escaped; a tab already is.
    std::size_t blanks = 0;
    while (blanks < line.size() && line[line.size() - 1 - blanks] == ' ')
        ++blanks;
    line.resize(line.size() - blanks);
    for (std::size_t i = 0; i < blanks; ++i)
        line += "\\ ";
    // An absolute path never begins with a blank or "#", which would be left out.
    return line;
}

std::string WhyNotOurFolder(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return "it is a link, not a folder of its own";
    if (!S_ISDIR(st.st_mode))
        return support::WhyNotAFolder(folder);
    if (st.st_uid != ::geteuid()) {
        std::string owner = "uid " + std::to_string(st.st_uid);
        if (const std::string name = support::UserNameOf(st.st_uid); !name.empty())
            owner = "'" + name + "' (" + owner + ")";
        return "the folder belongs to another user, " + owner;
    }
    return {};
}

int ConvertAll(const std::vector<Job>& jobs, const BatchOptions& options) {
    const auto began = Clock::now();
    // The largest presentations first, so that the last ones to end are short.
    // Each size is looked at once, so that the order holds even while a file grows.
    std::vector<std::pair<long long, const Job*>> sized;  // -1: not converted, or not sorted
    for (const Job& job : jobs) {
        struct stat st {};
        const bool known = options.jobs > 1 && job.failure.empty() && job.skip.empty() &&
                           ::stat(job.presentation.c_str(), &st) == 0;
        sized.emplace_back(known ? static_cast<long long>(st.st_size) : -1, &job);
    }
    std::stable_sort(sized.begin(), sized.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<const Job*> order;
    for (const auto& entry : sized)
        order.push_back(entry.second);
    // Without a run folder of its own the batch converts one deck after the other in the
    // user's interpreter folder, under its lock.
    const int workers =
        options.runTemp.empty() ? 1 : std::clamp(options.jobs, 1, std::max<int>(1, jobs.size()));
    std::atomic<std::size_t> next{0};
    Tally tally;
    auto work = [&](int worker) {
        tevrano::convert::ConversionSettings settings = options.settings;
        std::string temp;
        if (!options.runTemp.empty()) {
            temp = options.runTemp + "/worker-" + std::to_string(worker);
            (void)::mkdir(temp.c_str(), 0700);
            settings.folders.scriptDir = temp + "/php";
        }
        office::OfficePool::Lease lease = office::SharedPool().Take();
        const platform::StopScope scope(std::stop_token{}, temp);
        for (std::size_t i; (i = next++) < order.size();) {
            const Job& job = *order[i];
            const std::string prefix =
                "[" + std::to_string(job.number) + "/" + std::to_string(jobs.size()) + "] ";
            settings.offices.own = &lease.office();
            settings.offices.rangeObserver = [prefix](const office::RangeWritten& range) {
                PrintRange(range, prefix);
            };
            const auto start = Clock::now();
            ReportLine outcome = ConvertOne(job, prefix, options, settings);
            outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            Conclude(job, outcome, options, tally);
            // A long deck that another worker converts gets this office's help first.
            office::SharedPool().LendToLongDecks(lease);
        }
    };
    std::vector<std::thread> threads;
    for (int k = 1; k <= workers; ++k) {
        try {
            threads.emplace_back(work, k);
        } catch (const std::system_error& e) {
            // Fewer workers, or none but this thread: the batch goes on all the same.
            PrintLine("tevrano-convert: " + support::ThreadStartFailure("for another worker", e) +
                      "; the batch goes on with " +
                      std::to_string(std::max<std::size_t>(threads.size(), 1)) + " at once");
            break;
        }
    }
    if (threads.empty())
        work(1);
    for (std::thread& t : threads)
        t.join();
    HoldIfInterrupted();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f",
                  std::chrono::duration<double>(Clock::now() - began).count());
    std::cout << "summary: " << tally.converted << " converted, " << tally.failed << " failed, "
              << tally.skipped << " skipped, of " << jobs.size() << " in " << seconds << " s\n";
    std::cout.flush();
    const bool listed =
        options.failedList.empty() || WriteFailedList(options.failedList, tally.lines);
    if (tally.reportLost || !listed)
        return kExitFailed;
    return tally.failed == 0 ? kExitDone : kExitSomeFailed;
}

}  // namespace tevrano::cli
