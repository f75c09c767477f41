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
};

// The real video after stand-ins for the phases before it: `movie` is what the build puts
// into the output folder as output.swf.
class Steps : public RealConversionSteps {
  public:
    Steps(Host& host, std::string movie)
        : RealConversionSteps(ConversionSettings{}, host), movie_(std::move(movie)) {}
    void Stage() override { calls.push_back("stage"); }
    std::int16_t ExportSlides(const ConversionRequest&) override {
        calls.push_back("export");
        return 2;
    }
    void BuildScript(const ConversionRequest&, std::int16_t) override { calls.push_back("script"); }
    void RunBuild(const ConversionRequest& request) override {
        calls.push_back("build");
        WriteFile(request.outputFolder + "/output.swf", movie_);
    }
    void WritePage(const ConversionRequest& request) override {
        calls.push_back("page");
        WriteFile(request.outputFolder + "/Talk.htm", "the page");
    }
    std::vector<std::string> calls;

  private:
    std::string movie_;
};

std::string SmallMovie() {
    const std::vector<uint8_t> bytes = test::SlidingShow(2)->bytes(9);
    // Built from the range of bytes and not from a C string, so zero bytes inside the movie do not
    // cut it short.
    return std::string(bytes.begin(), bytes.end());
}

// "/talks/Talk.ppt" into `output`, with a video that holds every slide 1.5 s.
ConversionRequest VideoRequestInto(const std::string& output, const std::string& path = {}) {
    ConversionRequest request;
    request.presentation = "/talks/Talk.ppt";
    request.outputFolder = output;
    request.video.make = true;
    request.video.path = path;
    request.video.hold = 1.5;
    return request;
}

TEST(ConversionVideo, AVideoThatCannotBeMadeIsSaidBeforeAnythingRuns) {
    TempDir out;
    Host host;
    const ConversionRequest request = VideoRequestInto(out.path(), out / "Talk.avi");
    Steps steps(host, SmallMovie());
    const ConversionOutcome outcome =
        RunConversion(request, host, steps, {}, host.stop.get_token());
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
    Host host;
    const ConversionRequest request = VideoRequestInto(out.path());
    Steps steps(host, SmallMovie());
    const ConversionOutcome outcome =
        RunConversion(request, host, steps, {}, host.stop.get_token());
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
    Host host;
    host.stopAtFrame = 3;
    const ConversionRequest request = VideoRequestInto(out.path());
    Steps steps(host, SmallMovie());
    const ConversionOutcome outcome =
        RunConversion(request, host, steps, {}, host.stop.get_token());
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
    Host host;
    const ConversionRequest request = VideoRequestInto(out.path());
    Steps steps(host, "not a movie");
    const ConversionOutcome outcome =
        RunConversion(request, host, steps, {}, host.stop.get_token());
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
