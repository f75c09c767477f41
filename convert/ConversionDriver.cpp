#include "convert/ConversionDriver.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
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
namespace {

std::string CauseOf(const BuildError& e) {
    return e.detail().empty() ? std::string(e.what()) : std::string(e.what()) + ": " + e.detail();
}

}  // namespace

void RemoveLeftReplacements(const ConversionSettings& settings, const std::string& presentation,
                            const std::string& folder) {
    // A file of the conversion's: the movie, or one named after the presentation.
    const std::string baseName = support::BaseNameOfPath(presentation);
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
    if (!settings.video.make || settings.video.path.empty())
        return;
    const std::string video = settings.video.path;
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

std::string ScriptDirLockFile(const std::string& scriptDir) {
    return scriptDir.empty() ? std::string() : scriptDir + ".lock";
}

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
        if (name.size() == 17 && name.rfind("output.swf.", 0) == 0 && name != "output.swf.previous")
            std::filesystem::remove(entry.path(), ec);
    }
}

void RealConversionSteps::Stage() {
    host_.Progress({ConversionPhase::Staging, 0, 0,
                    "Staging the interpreter kit in " + settings_.folders.scriptDir});
    StageScriptRuntime(settings_.folders);
}

std::int16_t RealConversionSteps::ExportSlides(const std::string& presentationPath,
                                               std::int16_t width, std::int16_t height) {
    titles_.clear();
    words_.clear();
    const std::shared_ptr<platform::DeckExporter> offices = platform::OfficesOf(settings_.offices);
    return tevrano::ExportSlides(
        *offices, presentationPath, settings_.folders.scriptDir, width, height,
        [this](const ConversionProgress& progress) { host_.Progress(progress); }, &titles_,
        platform::CurrentStop(), &words_);
}

void RealConversionSteps::BuildScript(std::int16_t slideCount, const std::string& speedText) {
    const std::string script = settings_.folders.scriptDir + "/output.php";
    host_.Progress({ConversionPhase::WritingScript, 0, 0, "Writing the script " + script});
    scriptWritten_ = true;
    tevrano::convert::BuildScript(settings_.scriptTemplate, slideCount, speedText, script);
}

void RealConversionSteps::RunBuild(const std::string& outputFolder) {
    buildStarted_ = true;
    RunBuildAndPickup({settings_.folders.scriptDir, settings_.folders.configFolder, outputFolder},
                      [this](const std::string& what) {
                          host_.Progress({ConversionPhase::Building, 0, 0, what});
                      });
}

void RealConversionSteps::WritePage(const std::string& presentationPath,
                                    const std::string& outputFolder) {
    host_.Progress({ConversionPhase::WritingPage, 0, 0,
                    "Writing the page " + PlayerPagePath(presentationPath, outputFolder)});
    ThrowIfStopped();
    WritePlayerPage(presentationPath, outputFolder, settings_.hosts);
    if (settings_.webPlayer) {
        host_.Progress(
            {ConversionPhase::WritingPage, 0, 0,
             "Writing the web player " + WebPlayerPagePath(presentationPath, outputFolder)});
        ThrowIfStopped();
        WriteWebPlayer(presentationPath, outputFolder, settings_.ruffleFolder);
    }
}

void RealConversionSteps::CheckVideo(const std::string& presentationPath,
                                     const std::string& outputFolder) {
    CheckVideoRequest(settings_.video, presentationPath, outputFolder);
}

void RealConversionSteps::MakeVideo(const std::string& presentationPath,
                                    const std::string& outputFolder) {
    host_.Progress({ConversionPhase::Video, 0, 0,
                    "Playing the movie into the video " +
                        VideoPathOf(settings_.video, presentationPath, outputFolder)});
    MakeConversionVideo(settings_.video, presentationPath, outputFolder, titles_, words_,
                        [this](const ConversionProgress& progress) { host_.Progress(progress); });
}

ConversionOutcome RunConversion(ConversionHost& host, ConversionSteps& steps,
                                const std::string& lockFile, std::stop_token stop,
                                bool pageOnlyWithMovie) {
    ConversionOutcome outcome;
    // The processes that the phases start end on a stop, and the phases look at it.
    const platform::StopScope scope(stop);
    const auto stopped = [&] {
        steps.Discard();
        host.SetBusy(false);
        outcome.stopped = true;
        return outcome;
    };
    // A video that cannot be made at all: nothing is converted.
    const std::string presentation = host.PresentationPath();
    const std::string output = host.OutputFolder();
    outcome.videoAsked = steps.WantsVideo();
    if (outcome.videoAsked) {
        try {
            steps.CheckVideo(presentation, output);
        } catch (const std::exception& e) {
            host.ShowMessage(std::string(kVideoFailedMessage) + e.what(),
                             std::string("checking the video: ") + e.what());
            return outcome;
        }
    }
    host.SetBusy(true);
    std::optional<ConversionLock> lock;
    try {
        lock.emplace(lockFile, false, host, stop);
    } catch (const LockError& e) {
        host.SetBusy(false);
        host.ShowMessage(e.what(), std::string("taking the conversion lock: ") + e.what());
        return outcome;
    }
    if (stop.stop_requested())
        return stopped();

    // Failures that end the conversion: the staging and the export size.
    std::int16_t width = 0;
    std::int16_t height = 0;
    try {
        steps.Stage();
        outcome.staged = true;
        width = host.ExportWidth();
        height = host.ExportHeight();
    } catch (const std::exception& e) {
        if (stop.stop_requested())
            return stopped();
        host.SetBusy(false);
        host.ShowMessage(e.what(), std::string(outcome.staged ? "reading the export size: "
                                                              : "staging the interpreter kit: ") +
                                       e.what());
        return outcome;
    }

    // ExportAndBuild: its phases report their own failures and the conversion goes on.
    // A failure that a stop caused is no failure to report.
    std::int16_t count = 0;
    try {
        ThrowIfStopped();
        count = steps.ExportSlides(presentation, width, height);
        outcome.exported = true;
    } catch (const std::exception& e) {
        if (stop.stop_requested())
            return stopped();
        host.ShowMessage(std::string(kExportFailedMessage),
                         std::string("exporting the slides: ") + e.what());
    }
    if (outcome.exported) {
        try {
            ThrowIfStopped();
            steps.BuildScript(count, host.SpeedText());
            ThrowIfStopped();
            steps.RunBuild(output);
            outcome.built = true;
        } catch (const BuildError& e) {
            if (stop.stop_requested())
                return stopped();
            host.ShowMessage(BuildFailedMessage(e.what()), e.doing() + ": " + CauseOf(e));
        } catch (const std::exception& e) {
            if (stop.stop_requested())
                return stopped();
            host.ShowMessage(BuildFailedMessage(e.what()),
                             std::string("building the movie: ") + e.what());
        }
    }

    try {
        ThrowIfStopped();
        if (outcome.built || !pageOnlyWithMovie) {
            steps.WritePage(presentation, output);
            outcome.pageWritten = true;
        }
    } catch (const std::exception& e) {
        if (stop.stop_requested())
            return stopped();
        host.ShowMessage(e.what(), std::string("writing the page: ") + e.what());
    }

    // The video of the movie just built.
    if (outcome.videoAsked && outcome.built && outcome.pageWritten) {
        try {
            ThrowIfStopped();
            steps.MakeVideo(presentation, output);
            outcome.videoMade = true;
        } catch (const std::exception& e) {
            if (stop.stop_requested())
                return stopped();
            host.ShowMessage(std::string(kVideoFailedMessage) + e.what(),
                             std::string("making the video: ") + e.what());
        }
    }

    host.SetBusy(false);
    if (outcome.Completed()) {
        host.SetStageCaption(std::string(kConvertCompleteCaption));
        host.EnableResultCommands();
    }
    return outcome;
}

ConversionOutcome RunConversion(ConversionHost& host, const ConversionSettings& settings,
                                std::stop_token stop) {
    const std::string output = host.OutputFolder();
    std::optional<ConversionLock> folder;
    if (!settings.outputFolderHeld) {
        try {
            folder.emplace(OutputFolderLockFile(output), true, host, stop);
        } catch (const LockError& e) {
            if (!NothingCanBeWritten(e)) {
                host.ShowMessage(e.what(),
                                 std::string("taking the output folder's lock: ") + e.what());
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
        RemoveLeftReplacements(settings, host.PresentationPath(), output);
    RealConversionSteps steps(settings, host);
    return RunConversion(host, steps, ScriptDirLockFile(settings.folders.scriptDir),
                         std::move(stop), settings.pageOnlyWithMovie);
}

}  // namespace tevrano::convert
