#include "convert/ConversionDriver.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "convert/BuildError.h"
#include "convert/BuildRun.h"
#include "convert/ConversionLock.h"
#include "convert/ConversionStop.h"
#include "convert/ScriptBuilder.h"
#include "convert/SlideExport.h"
#include "convert/WebPlayer.h"
#include "preview/RufflePage.h"
#include "support/FileSystem.h"
#include "support/ReplaceFile.h"
#include "video/VideoPage.h"

namespace tevrano::convert {

void RemoveLeftReplacements(const ConversionRequest& request) {
    const std::string& folder = request.outputFolder;
    // A file of the conversion's: the movie, or one named after the presentation.
    const std::string baseName = support::BaseNameOfPath(request.presentation);
    support::RemoveAbandonedReplacements(folder, [&](const std::string& name) {
        if (name == "output.swf")
            return true;
        const std::string start = baseName + ".";
        // A long name is shortened in its temporary file's name.
        return !baseName.empty() &&
               (name.rfind(start, 0) == 0 ||
                (name.size() >= support::kLongestReplacedName && start.rfind(name, 0) == 0));
    });
    support::RemoveAbandonedReplacements(folder + "/" + std::string(preview::kRuffleFolderName),
                                         [](const std::string&) { return true; });
    // A video asked for elsewhere: its own three files there.
    if (!request.video.make || request.video.path.empty())
        return;
    const std::string video = request.video.path;
    const std::string videoFolder = support::FolderOfPath(video);
    support::RemoveAbandonedReplacements(
        videoFolder.empty() ? "/" : videoFolder, [&](const std::string& name) {
            for (const std::string& file :
                 {video, video::VideoPosterPath(video), video::VideoPagePath(video)}) {
                const std::string own = file.substr(file.rfind('/') + 1);
                if (name == own.substr(0, support::kLongestReplacedName))
                    return true;
            }
            return false;
        });
}

std::string BuildFailedMessage(const std::string& description) {
    return "Find a error cause by:" + description + ", please send it to Velquist, thank you!";
}

// The name lies beside the folder, not in it, so the lock can be taken before the folder itself
// exists; "/a/kit" gives "/a/kit.lock". Empty text makes ExclusiveLock do nothing.
std::string ScriptDirLockFile(const std::string& scriptDir) {
    return scriptDir.empty() ? std::string() : scriptDir + ".lock";
}

// Deletes only what the two flags say this run may have made. A run stopped while it waited for
// the lock has neither flag set, so it leaves the files of the conversion that holds the lock
// alone. Errors go into ec and are ignored.
void RealConversionSteps::Discard() {
    const std::string& scriptDir = settings_.folders.scriptDir;
    std::error_code ec;
    if (scriptWritten_)
        std::filesystem::remove(scriptDir + "/output.php", ec);
    if (!buildStarted_)
        return;
    // An interpreter ended while it saved leaves the movie's unfinished temporary file
    // ("output.swf." and six characters) beside it.
    for (const auto& entry : std::filesystem::directory_iterator(scriptDir, ec)) {
        const std::string name = entry.path().filename().string();
        // The prefix "output.swf." has 11 characters and the random part 6, hence 17:
        // "output.swf.a1B2c3" is removed, "output.swf" is kept.
        if (name.size() == 17 && name.rfind("output.swf.", 0) == 0 && name != "output.swf.previous")
            std::filesystem::remove(entry.path(), ec);
    }
}

void RealConversionSteps::Stage() {
    host_.Progress({ConversionPhase::Staging, 0, 0,
                    "Staging the interpreter kit in " + settings_.folders.scriptDir});
    StageScriptRuntime(settings_.folders);
}

std::int16_t RealConversionSteps::ExportSlides(const ConversionRequest& request) {
    words_.clear();
    pages_.reset();
    // The slides' words (titles, text, notes) are the video's and its page's alone.
    office::OfficeChoice choice = settings_.offices;
    choice.readWords = request.video.make;
    const std::shared_ptr<office::DeckExporter> offices = office::OfficesOf(choice);
    return convert::ExportSlides(
        *offices, request.presentation, settings_.folders.scriptDir, request.exportSize.width,
        request.exportSize.height,
        [this](const ConversionProgress& progress) { host_.Progress(progress); }, nullptr,
        platform::CurrentStop(), &words_, request.video.make ? &pages_ : nullptr);
}

void RealConversionSteps::BuildScript(const ConversionRequest& request, std::int16_t slideCount) {
    const std::string script = settings_.folders.scriptDir + "/output.php";
    host_.Progress({ConversionPhase::WritingScript, 0, 0, "Writing the script " + script});
    scriptWritten_ = true;
    tevrano::convert::BuildScript(settings_.scriptTemplate, slideCount, request.speed, script);
}

void RealConversionSteps::RunBuild(const ConversionRequest& request) {
    buildStarted_ = true;
    RunBuildAndPickup(
        {settings_.folders.scriptDir, settings_.folders.configFolder, request.outputFolder},
        [this](const std::string& what) {
            host_.Progress({ConversionPhase::Building, 0, 0, what});
        });
}

void RealConversionSteps::WritePage(const ConversionRequest& request) {
    const std::string& presentation = request.presentation;
    const std::string& output = request.outputFolder;
    host_.Progress({ConversionPhase::WritingPage, 0, 0,
                    "Writing the page " + PlayerPagePath(presentation, output)});
    ThrowIfStopped();
    WritePlayerPage(presentation, output, settings_.hosts);
    if (request.webPlayer) {
        host_.Progress({ConversionPhase::WritingPage, 0, 0,
                        "Writing the web player " + WebPlayerPagePath(presentation, output)});
        ThrowIfStopped();
        WriteWebPlayer(presentation, output, settings_.ruffleFolder);
    }
}

void RealConversionSteps::CheckVideo(const ConversionRequest& request) {
    CheckVideoRequest(request.video, request.presentation, request.outputFolder);
}

void RealConversionSteps::MakeVideo(const ConversionRequest& request) {
    host_.Progress({ConversionPhase::Video, 0, 0,
                    "Playing the movie into the video " +
                        VideoPathOf(request.video, request.presentation, request.outputFolder)});
    // The kept PDFs go once the video is made, or not.
    const std::shared_ptr<office::KeptPages> pages = std::move(pages_);
    MakeConversionVideo(
        request.video, request.presentation, request.outputFolder, words_,
        [this](const ConversionProgress& progress) { host_.Progress(progress); }, pages.get());
}

namespace {

// What the message box of a failed phase says.
enum class Says {
    Description,   // the failure's description
    VideoFailed,   // kVideoFailedMessage and the description
    ExportFailed,  // kExportFailedMessage, whatever the failure was
    BuildFailed,   // BuildFailedMessage of the description
};

// One phase of a conversion and what its failure means.
struct Phase {
    // What the phase does, as the cause of its failure names it ("<doing>: <why>").
    std::string_view doing;
    Says says;
    // A failure ends the conversion (the busy pointer goes off before the message); otherwise
    // the conversion goes on with the next phase.
    bool ends;
    // A stop asked ends the conversion before the phase, and a failure while a stop is asked
    // is the stop's doing, with no message.
    bool stoppable;
    // Whether the phase runs, given what the phases before it achieved.
    std::function<bool()> runs;
    std::function<void()> step;
};

// The cause of a phase's failure: what it was doing and why it failed. A failure of the build
// says itself what it was doing (the movie was built, say, and could not be moved into the
// output folder), and may say more about why.
std::string CauseOf(std::string_view doing, const std::exception& failure) {
    if (const auto* build = dynamic_cast<const BuildError*>(&failure)) {
        return build->doing() + ": " + build->what() +
               (build->detail().empty() ? std::string() : ": " + build->detail());
    }
    return std::string(doing) + ": " + failure.what();
}

std::string MessageOf(Says says, const std::exception& failure) {
    switch (says) {
        case Says::Description:
            break;
        case Says::VideoFailed:
            return std::string(kVideoFailedMessage) + failure.what();
        case Says::ExportFailed:
            return std::string(kExportFailedMessage);
        case Says::BuildFailed:
            return BuildFailedMessage(failure.what());
    }
    return failure.what();
}

}  // namespace

ConversionOutcome RunConversion(const ConversionRequest& request, ConversionHost& host,
                                ConversionSteps& steps, const std::string& lockFile,
                                std::stop_token stop) {
    ConversionOutcome outcome;
    // The processes that the phases start end on a stop, and the phases look at it.
    const platform::StopScope scope(stop);
    outcome.videoAsked = request.video.make;
    bool busy = false;
    std::optional<ConversionLock> lock;
    std::int16_t count = 0;
    const auto always = [] { return true; };
    // Each phase: what it does, what its failure says, whether that ends the conversion,
    // whether a stop ends it, when it runs, and its step.
    const Phase phases[] = {
        // A video that cannot be made at all: nothing is converted.
        {"checking the video", Says::VideoFailed, true, false, [&] { return outcome.videoAsked; },
         [&] { steps.CheckVideo(request); }},
        {"taking the conversion lock", Says::Description, true, false, always,
         [&] {
             host.SetBusy(true);
             busy = true;
             lock.emplace(lockFile, false, host, stop);
         }},
        {"staging the interpreter kit", Says::Description, true, true, always,
         [&] {
             steps.Stage();
             outcome.staged = true;
         }},
        {"reading the export size", Says::Description, true, true, always,
         [&] {
             if (!request.exportSizeFailure.empty())
                 throw std::runtime_error(request.exportSizeFailure);
         }},
        // ExportAndBuild: its phases report their own failures and the conversion goes on.
        {"exporting the slides", Says::ExportFailed, false, true, always,
         [&] {
             count = steps.ExportSlides(request);
             outcome.exported = true;
         }},
        {"building the movie", Says::BuildFailed, false, true, [&] { return outcome.exported; },
         [&] {
             steps.BuildScript(request, count);
             ThrowIfStopped();
             steps.RunBuild(request);
             outcome.built = true;
         }},
        // Looks at the stop even when it writes no page.
        {"writing the page", Says::Description, false, true, always,
         [&] {
             if (outcome.built || !request.pageOnlyWithMovie) {
                 steps.WritePage(request);
                 outcome.pageWritten = true;
             }
         }},
        // The video of the movie just built.
        {"making the video", Says::VideoFailed, false, true,
         [&] { return outcome.videoAsked && outcome.built && outcome.pageWritten; },
         [&] {
             steps.MakeVideo(request);
             outcome.videoMade = true;
         }},
    };
    const auto stopped = [&] {
        steps.Discard();
        host.SetBusy(false);
        outcome.stopped = true;
        return outcome;
    };
    for (const Phase& phase : phases) {
        if (!phase.runs())
            continue;
        if (phase.stoppable && stop.stop_requested())
            return stopped();
        try {
            phase.step();
        } catch (const std::exception& failure) {
            if (phase.stoppable && stop.stop_requested())
                return stopped();
            if (phase.ends && busy)
                host.SetBusy(false);
            host.ShowMessage(MessageOf(phase.says, failure), CauseOf(phase.doing, failure));
            if (phase.ends)
                return outcome;
        }
    }

    host.SetBusy(false);
    if (outcome.Completed()) {
        host.SetStageCaption(std::string(kConvertCompleteCaption));
        host.EnableResultCommands();
    }
    return outcome;
}

ConversionOutcome RunConversion(const ConversionRequest& request, ConversionHost& host,
                                const ConversionSettings& settings, std::stop_token stop) {
    std::optional<ConversionLock> folder;
    if (!request.outputFolderHeld) {
        try {
            folder.emplace(OutputFolderLockFile(request.outputFolder), true, host, stop);
        } catch (const LockError& e) {
            if (!NothingCanBeWritten(e)) {
                host.ShowMessage(e.what(), CauseOf("taking the output folder's lock", e));
                return {};
            }
        }
        if (stop.stop_requested()) {
            ConversionOutcome outcome;
            outcome.stopped = true;
            return outcome;
        }
    }
    if (folder && folder->held())
        RemoveLeftReplacements(request);
    RealConversionSteps steps(settings, host);
    return RunConversion(request, host, steps, ScriptDirLockFile(settings.folders.scriptDir),
                         std::move(stop));
}

}  // namespace tevrano::convert
