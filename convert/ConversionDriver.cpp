#include "convert/ConversionDriver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

#include "convert/BuildError.h"
#include "convert/BuildRun.h"
#include "convert/ScriptBuilder.h"
#include "convert/SlideExport.h"
#include "convert/WebPlayer.h"
#include "platform/automation/Automation.h"
#include "support/FileSystem.h"

namespace tevrano {
namespace {

// Holds an exclusive lock on a file for as long as it lives. A lock that cannot be taken (the
// file cannot be made or opened, the file system refuses locks) throws LockError: a
// conversion never runs unlocked.
class LockError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ExclusiveLock {
  public:
    ExclusiveLock(const std::string& path, ConversionHost& host) {
        if (path.empty())
            return;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            Fail(path, errno);
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno != EWOULDBLOCK)
            Fail(path, errno);
        host.Progress("Waiting for another conversion to finish (" + path + " is locked)");
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR)
                Fail(path, errno);
        }
    }
    ~ExclusiveLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

  private:
    [[noreturn]] void Fail(const std::string& path, int code) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        throw LockError("Cannot lock '" + path +
                        "' against other conversions: " + std::strerror(code));
    }
    int fd_ = -1;
};

std::int16_t ReadSize(const std::string& text) {
    return automation::Value(text).ToInt16();
}

std::string CauseOf(const BuildError& e) {
    return e.detail().empty() ? std::string(e.what()) : std::string(e.what()) + ": " + e.detail();
}

}  // namespace

std::string BuildFailedMessage(const std::string& description) {
    return "Find a error cause by:" + description + ", please send it to Velquist, thank you!";
}

std::string ScriptDirLockFile(const std::string& scriptDir) {
    return scriptDir.empty() ? std::string() : scriptDir + ".lock";
}

void RealConversionSteps::Stage() {
    host_.Progress("Staging the interpreter kit in " + settings_.folders.scriptDir);
    StageScriptRuntime(settings_.folders);
}

std::int16_t RealConversionSteps::ExportSlides(const std::string& presentationPath,
                                               std::int16_t width, std::int16_t height) {
    return tevrano::ExportSlides(presentationPath, settings_.folders.scriptDir, width, height,
                                 [this](const std::string& what) { host_.Progress(what); });
}

void RealConversionSteps::BuildScript(std::int16_t slideCount, const std::string& speedText) {
    host_.Progress("Writing the script " + settings_.folders.scriptDir + "/output.php");
    tevrano::BuildScript(settings_.scriptTemplate, slideCount, speedText,
                         settings_.folders.scriptDir + "/output.php");
}

void RealConversionSteps::RunBuild(const std::string& outputFolder) {
    RunBuildAndPickup({settings_.folders.scriptDir, settings_.folders.configFolder, outputFolder},
                      [this](const std::string& what) { host_.Progress(what); });
}

void RealConversionSteps::WritePage(const std::string& presentationPath,
                                    const std::string& outputFolder) {
    host_.Progress("Writing the page " + PlayerPagePath(presentationPath, outputFolder));
    WritePlayerPage(presentationPath, outputFolder, settings_.hosts);
    if (settings_.webPlayer) {
        host_.Progress("Writing the web player " +
                       WebPlayerPagePath(presentationPath, outputFolder));
        WriteWebPlayer(presentationPath, outputFolder, settings_.ruffleFolder);
    }
}

ConversionOutcome RunConversion(ConversionHost& host, ConversionSteps& steps,
                                const std::string& lockFile) {
    ConversionOutcome outcome;
    host.SetBusy(true);
    std::optional<ExclusiveLock> lock;
    try {
        lock.emplace(lockFile, host);
    } catch (const LockError& e) {
        host.SetBusy(false);
        host.ShowMessage(e.what(), std::string("taking the conversion lock: ") + e.what());
        return outcome;
    }

    // Failures that end the conversion: the staging and the export size.
    std::int16_t width = 0;
    std::int16_t height = 0;
    try {
        steps.Stage();
        outcome.staged = true;
        width = ReadSize(host.ExportWidthText());
        height = ReadSize(host.ExportHeightText());
    } catch (const std::exception& e) {
        host.SetBusy(false);
        host.ShowMessage(e.what(), std::string(outcome.staged ? "reading the export size: "
                                                              : "staging the interpreter kit: ") +
                                       e.what());
        return outcome;
    }

    // ExportAndBuild: its phases report their own failures and the conversion goes on.
    const std::string presentation = host.PresentationPath();
    const std::string output = host.OutputFolder();
    std::int16_t count = 0;
    try {
        count = steps.ExportSlides(presentation, width, height);
        outcome.exported = true;
    } catch (const std::exception& e) {
        host.ShowMessage(std::string(kExportFailedMessage),
                         std::string("exporting the slides: ") + e.what());
    }
    if (outcome.exported) {
        try {
            steps.BuildScript(count, host.SpeedText());
            steps.RunBuild(output);
            outcome.built = true;
        } catch (const BuildError& e) {
            host.ShowMessage(BuildFailedMessage(e.what()), "building the movie: " + CauseOf(e));
        } catch (const std::exception& e) {
            host.ShowMessage(BuildFailedMessage(e.what()),
                             std::string("building the movie: ") + e.what());
        }
    }

    try {
        steps.WritePage(presentation, output);
        outcome.pageWritten = true;
    } catch (const std::exception& e) {
        host.ShowMessage(e.what(), std::string("writing the page: ") + e.what());
    }

    host.SetBusy(false);
    if (outcome.Completed()) {
        host.SetStageCaption(std::string(kConvertCompleteCaption));
        host.EnableResultCommands();
    }
    return outcome;
}

ConversionOutcome RunConversion(ConversionHost& host, const ConversionSettings& settings) {
    RealConversionSteps steps(settings, host);
    return RunConversion(host, steps, ScriptDirLockFile(settings.folders.scriptDir));
}

}  // namespace tevrano
