// The video step of a conversion: the real phases' video (RealConversionSteps::CheckVideo and
// MakeVideo) after stand-ins for the office and the interpreter, which put a small movie into
// the output folder. A video that cannot be made is said before anything runs; a made one
// brings its poster and page and reports its frames; a stop while it is encoded ends the run
// without a word and keeps the old video; a video that fails is a failed conversion that
// keeps the new movie and page.
#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "../video/Movies.h"
#include "TestUtil.h"
#include "convert/ConversionDriver.h"

namespace tevrano::convert {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class Host : public ConversionHost {
  public:
    explicit Host(std::string output) : output_(std::move(output)) {}
    std::string PresentationPath() const override { return "/talks/Talk.ppt"; }
    std::string OutputFolder() const override { return output_; }
    std::string SpeedText() const override { return "50"; }
    std::int16_t ExportWidth() const override { return 720; }
    std::int16_t ExportHeight() const override { return 540; }
    void ShowMessage(const std::string& text, const std::string& cause) override {
        messages.push_back(text + " | " + cause);
    }
    void SetBusy(bool) override {}
    void SetStageCaption(const std::string&) override {}
    void EnableResultCommands() override {}
    void Progress(const ConversionProgress& p) override {
        if (p.phase == ConversionPhase::Video && p.slideCount > 0) {
            frames.push_back(p.description);
            if (stopAtFrame == p.slide)
                stop.request_stop();
        }
    }
    std::vector<std::string> messages;
    std::vector<std::string> frames;
    int stopAtFrame = 0;
    std::stop_source stop;

  private:
    std::string output_;
};

// The real video after stand-ins for the phases before it: `movie` is what the build puts
// into the output folder as output.swf.
class Steps : public RealConversionSteps {
  public:
    Steps(const ConversionSettings& settings, Host& host, std::string movie)
        : RealConversionSteps(settings, host), movie_(std::move(movie)) {}
    void Stage() override { calls.push_back("stage"); }
    std::int16_t ExportSlides(const std::string&, std::int16_t, std::int16_t) override {
        calls.push_back("export");
        return 2;
    }
    void BuildScript(std::int16_t, const std::string&) override { calls.push_back("script"); }
    void RunBuild(const std::string& output) override {
        calls.push_back("build");
        WriteFile(output + "/output.swf", movie_);
    }
    void WritePage(const std::string&, const std::string& output) override {
        calls.push_back("page");
        WriteFile(output + "/Talk.htm", "the page");
    }
    std::vector<std::string> calls;

  private:
    std::string movie_;
};

std::string SmallMovie() {
    const std::vector<uint8_t> bytes = test::SlidingShow(2)->bytes(9);
    return std::string(bytes.begin(), bytes.end());
}

ConversionSettings VideoSettings(const std::string& path = {}) {
    ConversionSettings settings;
    settings.video = {true, path, 1.5};
    return settings;
}

TEST(ConversionVideo, AVideoThatCannotBeMadeIsSaidBeforeAnythingRuns) {
    TempDir out;
    Host host(out.path());
    Steps steps(VideoSettings(out / "Talk.avi"), host, SmallMovie());
    const ConversionOutcome outcome = RunConversion(host, steps, {}, host.stop.get_token());
    EXPECT_EQ(steps.calls, std::vector<std::string>{});
    EXPECT_FALSE(outcome.staged);
    EXPECT_FALSE(outcome.Completed());
    const std::string why = "A video is an .mp4 or a .webm file, not '" + out / "Talk.avi" + "'";
    EXPECT_EQ(host.messages, std::vector<std::string>{std::string(kVideoFailedMessage) + why +
                                                      " | checking the video: " + why});
    EXPECT_EQ(test::Names(out.path()), std::vector<std::string>{});
}

TEST(ConversionVideo, TheVideoFollowsThePageWithItsPosterAndPageAndSaysEveryFrame) {
    TempDir out;
    Host host(out.path());
    Steps steps(VideoSettings(), host, SmallMovie());
    const ConversionOutcome outcome = RunConversion(host, steps, {}, host.stop.get_token());
    EXPECT_TRUE(outcome.Completed()) << (host.messages.empty() ? "" : host.messages[0]);
    EXPECT_TRUE(outcome.videoMade);
    EXPECT_EQ(steps.calls,
              (std::vector<std::string>{"stage", "export", "script", "build", "page"}));
    EXPECT_EQ(test::Names(out.path()),
              (std::vector<std::string>{"Talk.htm", "Talk.mp4", "Talk.poster.jpg", "Talk.video.htm",
                                        "output.swf"}));
    ASSERT_EQ(host.frames.size(), 9u);
    EXPECT_EQ(host.frames.back(), "Encoding the video " + out / "Talk.mp4" + ": frame 9 of 9");
    EXPECT_TRUE(test::InspectJpeg(ReadFile(out / "Talk.poster.jpg")).valid);
    EXPECT_NE(ReadFile(out / "Talk.video.htm").find("var HOLD = 1.5;"), std::string::npos);
}

TEST(ConversionVideo, AStopWhileTheVideoIsEncodedEndsTheRunQuietlyAndKeepsTheOldVideo) {
    TempDir out;
    for (const char* name : {"Talk.mp4", "Talk.poster.jpg", "Talk.video.htm"})
        WriteFile(out / name, std::string("the old ") + name);
    Host host(out.path());
    host.stopAtFrame = 3;
    Steps steps(VideoSettings(), host, SmallMovie());
    const ConversionOutcome outcome = RunConversion(host, steps, {}, host.stop.get_token());
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.videoMade);
    EXPECT_EQ(host.messages, std::vector<std::string>{});
    EXPECT_EQ(host.frames.size(), 3u);
    for (const char* name : {"Talk.mp4", "Talk.poster.jpg", "Talk.video.htm"})
        EXPECT_EQ(ReadFile(out / name), std::string("the old ") + name);
    EXPECT_EQ(test::Names(out.path()),
              (std::vector<std::string>{"Talk.htm", "Talk.mp4", "Talk.poster.jpg", "Talk.video.htm",
                                        "output.swf"}));
}

TEST(ConversionVideo, AVideoThatFailsIsAFailedConversionThatKeepsTheMovieAndThePage) {
    TempDir out;
    Host host(out.path());
    Steps steps(VideoSettings(), host, "not a movie");
    const ConversionOutcome outcome = RunConversion(host, steps, {}, host.stop.get_token());
    EXPECT_TRUE(outcome.built);
    EXPECT_TRUE(outcome.pageWritten);
    EXPECT_FALSE(outcome.Completed());
    ASSERT_EQ(host.messages.size(), 1u);
    const std::string why =
        out / "output.swf" + ": not a movie: it does not start with the signature FWS or CWS";
    EXPECT_EQ(host.messages[0],
              std::string(kVideoFailedMessage) + why + " | making the video: " + why);
    EXPECT_EQ(test::Names(out.path()), (std::vector<std::string>{"Talk.htm", "output.swf"}));
}

}  // namespace
}  // namespace tevrano::convert
