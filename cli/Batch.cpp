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
#include <thread>

#include "cli/RunFolder.h"
#include "cli/TerminalHost.h"
#include "office/OfficePool.h"
#include "office/OfficeScope.h"
#include "platform/Process.h"
#include "support/FileSystem.h"
#include "support/Text.h"
#include "support/Threads.h"

namespace tevrano::cli {
namespace {

using Clock = std::chrono::steady_clock;

struct Tally {
    std::mutex mutex;  // also keeps the result lines whole
    int converted = 0;
    int failed = 0;
    int skipped = 0;
};

// Prints the result line of a presentation, adds it to the report and counts it.
void Conclude(const Job& job, const ReportLine& outcome, const BatchOptions& options,
              Tally& tally) {
    HoldIfInterrupted();
    std::string line;
    if (outcome.status == "converted")
        line = "converted: " + EscapedForLine(job.given) + " -> " + EscapedForLine(job.output) +
               "/output.swf";
    else
        line = outcome.status + ": " + EscapedForLine(job.given) + ": " +
               EscapedForLine(outcome.cause);
    std::lock_guard lock(tally.mutex);
    std::cout << line << "\n";
    std::cout.flush();
    if (options.report != nullptr && !options.report->Add(outcome))
        PrintLine("tevrano-convert: the report could not be written: " +
                  std::string(std::strerror(errno)));
    if (outcome.status == "converted")
        ++tally.converted;
    else if (outcome.status == "failed")
        ++tally.failed;
    else
        ++tally.skipped;
}

// Converts one presentation of the batch into its folder, made when missing.
// `prefix` ("[3/10] ") leads its lines.
ReportLine ConvertOne(const Job& job, const std::string& prefix, const BatchOptions& options,
                      const tevrano::ConversionSettings& settings) {
    PrintLine("tevrano-convert: " + prefix + job.presentation + " into " + job.output);
    ReportLine outcome{job.given, job.output, "failed", {}, std::nullopt, 0};
    if (!job.failure.empty()) {
        outcome.cause = job.failure;
        return outcome;
    }
    outcome.status = "skipped";
    outcome.cause = job.skip.empty() && options.resume ? UpToDate(job) : job.skip;
    if (!outcome.cause.empty())
        return outcome;
    outcome.status = "failed";
    const bool made = ::mkdir(job.output.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) {
        outcome.cause = "Cannot make the folder '" + job.output + "': " + std::strerror(errno);
    } else if (const std::string why = WhyNotOurFolder(job.output); !why.empty()) {
        outcome.cause = "'" + job.output + "': " + why;
    }
    if (!outcome.cause.empty()) {
        PrintLine(prefix + outcome.cause);
        return outcome;
    }
    TerminalHost host(job.presentation, job.output, options.speed, prefix);
    const bool done = tevrano::RunConversion(host, settings).Completed();
    if (host.slides() > 0)
        outcome.slides = host.slides();
    if (done) {
        outcome.status = "converted";
        return outcome;
    }
    outcome.cause =
        host.firstMessage().empty() ? "the conversion did not complete" : host.firstMessage();
    // A failed presentation leaves nothing new behind: not even the folder made for it.
    if (made)
        (void)::rmdir(job.output.c_str());
    return outcome;
}

}  // namespace

std::string UpToDate(const Job& job) {
    const std::string movie = job.output + "/output.swf";
    const std::string page = job.output + "/" + BaseNameOfPath(job.presentation) + ".htm";
    struct stat deck {};
    struct stat made {};
    struct stat shown {};
    if (::stat(job.presentation.c_str(), &deck) != 0 || ::stat(movie.c_str(), &made) != 0 ||
        ::stat(page.c_str(), &shown) != 0 || !S_ISREG(made.st_mode) || !S_ISREG(shown.st_mode))
        return {};
    const auto newer = made.st_mtim.tv_sec != deck.st_mtim.tv_sec
                           ? made.st_mtim.tv_sec > deck.st_mtim.tv_sec
                           : made.st_mtim.tv_nsec > deck.st_mtim.tv_nsec;
    if (!newer)
        return {};
    return "its movie '" + movie + "' is newer than it (--resume)";
}

std::string WhyNotOurFolder(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return "it is a link, not a folder of its own";
    if (!S_ISDIR(st.st_mode))
        return WhyNotAFolder(folder);
    if (st.st_uid != ::geteuid()) {
        std::string owner = "uid " + std::to_string(st.st_uid);
        if (const std::string name = UserNameOf(st.st_uid); !name.empty())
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
        tevrano::ConversionSettings settings = options.settings;
        settings.pageOnlyWithMovie = true;
        std::string temp;
        if (!options.runTemp.empty()) {
            temp = options.runTemp + "/worker-" + std::to_string(worker);
            (void)::mkdir(temp.c_str(), 0700);
            settings.folders.scriptDir = temp + "/php";
        }
        platform::OfficePool::Lease lease = platform::SharedPool().Take();
        const platform::StopScope scope(std::stop_token{}, temp);
        for (std::size_t i; (i = next++) < order.size();) {
            const Job& job = *order[i];
            const std::string prefix =
                "[" + std::to_string(job.number) + "/" + std::to_string(jobs.size()) + "] ";
            const platform::OfficeScope offices(
                &lease.office(),
                [prefix](const platform::RangeWritten& range) { PrintRange(range, prefix); });
            const auto start = Clock::now();
            ReportLine outcome = ConvertOne(job, prefix, options, settings);
            outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            Conclude(job, outcome, options, tally);
            // A long deck that another worker converts gets this office's help first.
            platform::SharedPool().LendToLongDecks(lease);
        }
    };
    std::vector<std::thread> threads;
    for (int k = 1; k <= workers; ++k) {
        try {
            threads.emplace_back(work, k);
        } catch (const std::system_error& e) {
            // Fewer workers, or none but this thread: the batch goes on all the same.
            PrintLine("tevrano-convert: " + ThreadStartFailure("for another worker", e) +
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
    return tally.failed == 0 ? 0 : 1;
}

}  // namespace tevrano::cli
