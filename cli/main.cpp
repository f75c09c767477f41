// tevrano-convert: the conversion of "Start to Convert", from a terminal.
//
//   tevrano-convert PRESENTATION OUTPUT_FOLDER [--speed N] [--web-player] [--preview]
//                   [--video [FILE]] [--hold SECONDS] [--video-size SIZE]
//   tevrano-convert --into ROOT [options] [--list FILE] [PRESENTATION...]
//
// Writes "output.swf" and "<presentation's base name>.htm" into OUTPUT_FOLDER, or for each
// presentation into ROOT/<base name>/ (with --web-player also "<base name>.player.htm" and
// Ruffle in "ruffle/"; with --video also "<base name>.mp4", or FILE, with its poster and
// its page). Progress and messages go to standard error; the paths of the movie and the
// page, or one result line per presentation and a summary, to standard output. The pool's
// LibreOffice processes serve every presentation of a run; a batch converts several at once.
// --preview then shows the page in the browser through the preview server until Enter is
// pressed.
// Exit status (CommandLine.h): 0 when every movie and page was written, 1 when a conversion
// (or a batch's report or failed list) failed, 2 for a wrong command line, 3 when a batch
// tried every presentation and some failed.
//
// The command line (CommandLine.h), the plan of the run (BatchPlan.h), a batch (Batch.h) and
// its report (Report.h), the run's temporary folder and the signals that end it
// (RunFolder.h), the host in the terminal (TerminalHost.h) and the preview (Preview.h) each
// have a file of their own.
#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "cli/Batch.h"
#include "cli/BatchPlan.h"
#include "cli/CommandLine.h"
#include "cli/Preview.h"
#include "cli/RunFolder.h"
#include "cli/TerminalHost.h"
#include "convert/ConversionDriver.h"
#include "convert/ProgramSettings.h"
#include "convert/SpeedRule.h"
#include "convert/WebPlayer.h"
#include "office/DeckExport.h"
#include "office/OfficePool.h"
#include "platform/Capacity.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "preview/OpeningPage.h"
#include "support/FileSystem.h"
#include "support/ReplaceFile.h"
#include "support/TempFolder.h"
#include "support/Text.h"
#include "support/Threads.h"
#include "video/VideoPage.h"

namespace {

// The program's folder (platform::ProgramFolder), or empty text when the system cannot tell;
// the staging then says that the interpreter's files are unknown.
std::string ProgramFolder() {
    try {
        return tevrano::platform::ProgramFolder();
    } catch (const std::runtime_error&) {
        return {};
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tevrano::cli;
    tevrano::platform::FitReservationsToAddressLimit();
    const auto parsed = Parse(argc, argv);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const CommandLine& command = std::get<CommandLine>(parsed);
    const auto checked = Jobs(command);
    if (const int* status = std::get_if<int>(&checked))
        return *status;
    const std::vector<Job>& jobs = std::get<std::vector<Job>>(checked);
    // What every conversion of the run is asked, checked once.
    tevrano::convert::ConversionRequest request;
    const std::string& speed = command.speed;
    switch (tevrano::convert::CheckSpeedText(speed)) {
        case tevrano::convert::SpeedVerdict::NotANumber:
            return Refuse("Please input number!", "--speed '" + speed + "'");
        case tevrano::convert::SpeedVerdict::OutOfRange:
            return Refuse("Please input number between 20-90!", "--speed '" + speed + "'");
        case tevrano::convert::SpeedVerdict::Accepted:
            request.speed = *tevrano::convert::DisplaySpeed::OfText(speed);
            break;
    }
    request.webPlayer = command.webPlayer;
    request.video.make = command.video;
    request.video.hold = command.hold;
    request.video.captions = command.captions;
    request.video.height = command.videoHeight;
    if (!command.videoFile.empty())
        request.video.path = tevrano::support::AbsolutePath(command.videoFile);
    // A report that cannot be written is refused before anything runs.
    std::unique_ptr<Report> report;
    if (command.report) {
        std::string why;
        report = Report::Open(*command.report, why);
        if (!report) {
            return Refuse("Cannot write the report.",
                          "'" + tevrano::support::EscapedForLine(*command.report) + "': " + why);
        }
    }
    // So is a failed list that could not be made where it goes; it is written at the end.
    if (command.failedList) {
        tevrano::support::ReplaceOptions probe;
        probe.failure = "'" + tevrano::support::EscapedForLine(*command.failedList) + "'";
        try {
            const tevrano::support::FileReplacement unused(
                tevrano::support::AbsolutePath(*command.failedList), probe);
        } catch (const std::exception& e) {
            return Refuse("Cannot write the failed list.", e.what());
        }
    }
    if (command.timeLimit) {
        tevrano::office::SetOfficeTimeLimit(
            std::chrono::milliseconds(static_cast<long long>(*command.timeLimit * 1000.0 + 0.5)));
    }

    // The signals that end a conversion are taken by a thread of their own, which cleans up.
    const sigset_t stopSignals = tevrano::platform::BlockStopSignals();

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication app(qtArgc, qtArgv);

    tevrano::convert::ConversionSettings settings =
        tevrano::convert::ProgramConversionSettings(ProgramFolder());
    const std::string& ruffleFolder = settings.ruffleFolder;
    if (settings.folders.scriptDir.empty() || settings.folders.configFolder.empty()) {
        std::cerr << "tevrano-convert: the data and config folders of this user are unknown\n";
        return 1;
    }

    const char* tmp = std::getenv("TMPDIR");
    const std::optional<std::string> startTmpDir =
        tmp != nullptr ? std::optional<std::string>(tmp) : std::nullopt;
    // What killed conversions of this user left behind goes first.
    tevrano::office::SweepLeftovers();
    tevrano::preview::RemoveLeftoverOpeningPages();
    tevrano::support::RunFolder runFolder("tevrano-convert-");
    UseAsTemporaryFolder(runFolder.path());
    try {
        std::thread(WatchSignals, stopSignals, runFolder.path()).detach();
    } catch (const std::system_error& e) {
        std::cerr << "tevrano-convert: "
                  << tevrano::support::ThreadStartFailure("to watch for signals", e) << "\n";
        runFolder.Remove();
        return 1;
    }
    // The offices that the run needs first start while the kit is staged: the first one for
    // one presentation, one for each batch worker. The others start only when a long deck
    // can use them (DeckExport.h).
    tevrano::office::OfficePool& offices = tevrano::office::SharedPool();
    const int jobCount = command.jobs.value_or(command.offices.value_or(offices.Size()));
    offices.SetSize(
        std::max(command.offices.value_or(offices.Size()), command.batch ? jobCount : 1));
    offices.Start(command.batch ? std::min<int>(jobCount, static_cast<int>(jobs.size())) : 1);

    if (command.batch) {
        const int status =
            ConvertAll(jobs, BatchOptions{request, settings, jobCount, command.resume, report.get(),
                                          runFolder.path(), command.failedList.value_or("")});
        offices.End();
        runFolder.Remove();
        return status;
    }

    request.presentation = jobs.front().presentation;
    request.outputFolder = jobs.front().output;
    const std::string& presentation = request.presentation;
    const std::string& output = request.outputFolder;
    TerminalHost host;
    settings.offices.rangeObserver = [](const tevrano::office::RangeWritten& range) {
        PrintRange(range);
    };
    const tevrano::convert::ConversionOutcome outcome =
        tevrano::convert::RunConversion(request, host, settings);
    offices.End();
    runFolder.Remove();
    HoldIfInterrupted();
    if (!outcome.Completed())
        return 1;
    std::cout << "Movie: " << output << "/output.swf\n"
              << "Page:  " << tevrano::convert::PlayerPagePath(presentation, output) << "\n";
    if (command.webPlayer)
        std::cout << "Web player: " << tevrano::convert::WebPlayerPagePath(presentation, output)
                  << "\n";
    if (command.video) {
        const std::string video =
            tevrano::convert::VideoPathOf(request.video, presentation, output);
        std::cout << "Video: " << video << "\n"
                  << "Video page: " << tevrano::video::VideoPagePath(video) << "\n";
    }
    std::cout.flush();
    if (command.preview) {
        return Preview(app, ruffleFolder, output,
                       tevrano::support::BaseNameOfPath(presentation) + ".htm", startTmpDir);
    }
    return 0;
}
