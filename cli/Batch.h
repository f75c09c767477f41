// The run of a batch (--into ROOT): up to N presentations at once, each worker with its own
// office of the pool and its own interpreter folder in the run's temporary folder, so that
// the workers never wait for each other's lock. One result line per presentation on standard
// output as it ends ("converted: DECK -> FOLDER/output.swf", "failed: DECK: message (cause)",
// "skipped: DECK: cause"), then a summary line; names in them are escaped as `ls -b` writes
// them, so that no name can split or forge a line.
#pragma once

#include <string>
#include <vector>

#include "cli/BatchPlan.h"
#include "cli/Report.h"
#include "convert/ConversionDriver.h"

namespace tevrano::cli {

struct BatchOptions {
    // What every presentation is converted with: each one's presentation and folder are its
    // job's, and the batch holds the folder and writes the page only with a movie.
    tevrano::convert::ConversionRequest request;
    tevrano::convert::ConversionSettings settings;  // its interpreter folder is each worker's own
    int jobs = 1;                                   // how many presentations at once
    bool resume = false;                            // skip those whose movie is newer than them
    Report* report = nullptr;                       // where each outcome is added too, when given
    std::string runTemp;                            // the run's temporary folder
    std::string failedList;  // where the failed ones are listed; empty: nowhere
};

// Converts every presentation of the plan, going on after a failure, each inside the lock of
// its folder (convert/ConversionLock.h: another run converting into it is waited for, and
// --resume looks at the folder once that run is done). The exit status: kExitDone when every
// one was converted or skipped, kExitSomeFailed when some failed, kExitFailed when a line of
// the report or the failed list could not be written.
int ConvertAll(const std::vector<Job>& jobs, const BatchOptions& options);

// The cause for skipping a presentation of --resume: its folder holds its page and a movie
// newer than it, and what else `request` asks for: the web player (its page and Ruffle), the
// video (no older than the movie), its poster and its page; empty text when it is to be
// converted.
std::string UpToDate(const Job& job, const tevrano::convert::ConversionRequest& request);

// A line of a list (--list) that names `path`: escaped as `ls -b` writes it, so that
// ReadList gives the path back.
std::string ListLine(const std::string& path);

// Why a presentation's folder in the batch's root may not be written (it is a link, no
// folder, or another user's); empty text when it may.
std::string WhyNotOurFolder(const std::string& folder);

}  // namespace tevrano::cli
