// The conversion driver behind "Start to Convert": stages the interpreter kit, exports the
// slides and builds the movie, writes the player page, and reports through the host.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "convert/ConversionHost.h"
#include "convert/ConversionRequest.h"
#include "convert/PlayerPage.h"
#include "convert/Staging.h"
#include "office/Presentation.h"

namespace tevrano::convert {

inline constexpr std::string_view kExportFailedMessage =
    "Not find MS PowerPoint in this computer, please intall it before useing Tevrano!";
inline constexpr std::string_view kConvertCompleteCaption = "Convert complete!";
// Followed by the reason.
inline constexpr std::string_view kVideoFailedMessage = "The video cannot be made: ";

// "Find a error cause by:" + description + ", please send it to Velquist, thank you!"
std::string BuildFailedMessage(const std::string& description);

// The phases of one conversion; each throws on failure and reads what to do from the request.
// The real ones are below; tests may put their own in.
class ConversionSteps {
  public:
    virtual ~ConversionSteps() = default;
    // After a stop: removes what the stopped phases left behind in their working folders.
    virtual void Discard() {}
    virtual void Stage() = 0;
    // Returns the slide count.
    virtual std::int16_t ExportSlides(const ConversionRequest& request) = 0;
    virtual void BuildScript(const ConversionRequest& request, std::int16_t slideCount) = 0;
    virtual void RunBuild(const ConversionRequest& request) = 0;
    virtual void WritePage(const ConversionRequest& request) = 0;
    // With a video asked for (ConversionRequest::video): whether it can be made (before
    // anything else), and making it from the movie in the output folder (after the page).
    virtual void CheckVideo(const ConversionRequest& /*request*/) {}
    virtual void MakeVideo(const ConversionRequest& /*request*/) {}
};

// Where the program's conversions find their kit, template and offices: the same for every
// request.
struct ConversionSettings {
    RuntimeFolders folders;
    // The offices that export the slides, and who hears of the ranges they write (none: the
    // first office of the program's shared pool, heard by nobody).
    office::OfficeChoice offices;
    std::string_view scriptTemplate;
    PlayerPageHosts hosts;
    // Ruffle's folder, from which the web player (ConversionRequest::webPlayer) is copied.
    std::string ruffleFolder;
};

// The phases as this platform does them: staging, LibreOffice export, script builder,
// interpreter run and pickup, player page. Each reports its progress to the host.
class RealConversionSteps : public ConversionSteps {
  public:
    RealConversionSteps(const ConversionSettings& settings, ConversionHost& host)
        : settings_(settings), host_(host) {}
    // The script this run wrote, and what a stopped interpreter left of its movie.
    void Discard() override;
    void Stage() override;
    std::int16_t ExportSlides(const ConversionRequest& request) override;
    void BuildScript(const ConversionRequest& request, std::int16_t slideCount) override;
    void RunBuild(const ConversionRequest& request) override;
    void WritePage(const ConversionRequest& request) override;
    void CheckVideo(const ConversionRequest& request) override;
    void MakeVideo(const ConversionRequest& request) override;

  private:
    ConversionSettings settings_;
    ConversionHost& host_;
    std::vector<office::SlideWords> words_;     // what they say
    std::shared_ptr<office::KeptPages> pages_;  // their PDFs, kept for the video
    bool scriptWritten_ = false;
    bool buildStarted_ = false;
};

// What a run achieved.
struct ConversionOutcome {
    bool staged = false;
    bool exported = false;
    bool built = false;  // the new movie reached the output folder
    bool pageWritten = false;
    bool videoAsked = false;
    bool videoMade = false;  // the video, its poster and its page
    bool stopped = false;    // ended by a stop, without a message
    bool Completed() const {
        return staged && exported && built && pageWritten && (videoMade || !videoAsked);
    }
};

// One whole conversion of `request`, its phases in turn: the video check (with a video
// asked for), the conversion lock, the staging, the export size, the export, the script and
// the build, the page, the video. Messages, the busy pointer, progress, the stage caption and
// the result commands go through `host`; a failed phase's message box carries the cause
// "<what the phase was doing>: <why>". "Convert complete!" and the result commands follow only
// a run that made the movie and the page; after a failed export or build the page is still
// written (unless ConversionRequest::pageOnlyWithMovie). While it runs, the conversion holds an
// exclusive lock on `lockFile` (empty: no lock); a second conversion waits and says so through
// the host's progress. A lock that cannot be taken (say `lockFile` is a folder) ends the
// conversion before the staging, with a message that names the file and the reason; so does
// an export size that the request carries as a failure, after the staging.
//
// With a video asked for, one that cannot be made at all (a missing encoder, say) is said
// before anything runs, and nothing is converted; the video is made once the movie and the
// page are written, and a failure to make it is a failed conversion (the movie and the page
// stay).
//
// A stop asked through `stop` (from any thread) ends the run at the next phase, ends the
// process that a phase runs (the office, the interpreter; platform::StopScope), and keeps
// anything new out of the output folder: the movie and the page that were there stay as
// they were. The stopped run shows no message, leaves the busy pointer off, does what
// ConversionSteps::Discard does and reports `stopped`.
ConversionOutcome RunConversion(const ConversionRequest& request, ConversionHost& host,
                                ConversionSteps& steps, const std::string& lockFile = {},
                                std::stop_token stop = {});

// The same with the real phases and the lock beside ScriptDir, inside the lock of the output
// folder (unless its caller holds it, ConversionRequest::outputFolderHeld): a second
// conversion into the folder waits for the first, so that the movie, the pages, the video and
// its poster there are all of one conversion. A folder in which the lock file cannot be made
// (no permission, say) is converted into unlocked, as nothing can be written there. Once it
// holds the lock, what replacements a killed conversion left there (RemoveLeftReplacements)
// is removed first; a caller that holds the lock does that itself.
ConversionOutcome RunConversion(const ConversionRequest& request, ConversionHost& host,
                                const ConversionSettings& settings, std::stop_token stop = {});

// Removes the temporary files of replacements (support/ReplaceFile.h) that a conversion of
// `request` left when it was ended outright: those of the movie, of the files named after the
// presentation and of the web player's Ruffle folder in the output folder, and of the video
// asked for in another folder, its poster and its page. Only those whose maker no longer runs
// (RemoveAbandonedReplacements); the output folder's lock holder calls it.
void RemoveLeftReplacements(const ConversionRequest& request);

// The lock file that guards a ScriptDir: "<ScriptDir>.lock"; empty text for an unknown
// ScriptDir (whose staging then fails).
std::string ScriptDirLockFile(const std::string& scriptDir);

}  // namespace tevrano::convert
