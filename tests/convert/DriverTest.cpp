// The conversion driver with stand-in phases: the order of the phases, the messages, what
// follows each failure, and the ScriptDir lock.
#include "convert/ConversionDriver.h"

#include <fcntl.h>
#include <sys/file.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

#include "TestUtil.h"
#include "convert/BuildError.h"
#include "convert/ConversionLock.h"
#include "convert/ExportSize.h"
#include "support/FileSystem.h"

namespace tevrano::convert {
namespace {

// Records what the driver asks of the window.
class RecordingHost : public ConversionHost {
  public:
    // Keeps the host calls in the order the driver made them, message, pointer, caption and
    // enable, so that a test can compare the whole sequence at once.
    std::vector<std::string> events;
    std::vector<std::pair<std::string, std::string>> messages;
    // Progress texts stay out of `events`, so the exact sequences the tests expect there do not
    // depend on how often a phase reports.
    std::vector<std::string> progress;
    bool busy = false;

    // A message shown while the pointer is still busy is recorded as "message (busy)". A test that
    // expects plain "message" therefore also checks that SetBusy(false) came first.
    void ShowMessage(const std::string& text, const std::string& cause) override {
        events.push_back(std::string("message") + (busy ? " (busy)" : ""));
        messages.emplace_back(text, cause);
    }
    void SetBusy(bool b) override {
        busy = b;
        events.push_back(b ? "busy" : "idle");
    }
    void SetStageCaption(const std::string& caption) override {
        events.push_back("caption " + caption);
    }
    void EnableResultCommands() override { events.push_back("enable"); }
    void Progress(const ConversionProgress& p) override { progress.push_back(p.description); }
};

// Phases that record their calls and fail where told.
class FakeSteps : public ConversionSteps {
  public:
    // RunBuild also takes "move", a failure after the interpreter has run. Left empty, no phase
    // fails.
    std::string failAt;  // "stage", "export", "build", "run", "page"
    std::vector<std::string> calls;
    // What ExportSlides returns. The driver hands it on to BuildScript, where it shows up again as
    // the 3 in "build 3 50".
    std::int16_t slides = 3;

    void Stage() override {
        // Staging is the one phase whose failure Step throws itself. The others pass an empty text
        // and throw after Step has returned.
        Step("stage", "Cannot copy '/bin/ming.so': No such file or directory");
    }
    std::int16_t ExportSlides(const ConversionRequest& request) override {
        // The size is part of the recorded call, so a test sees which size reached the phase, as
        // in "export /talks/deck.ppt 720x540".
        Step("export " + request.presentation + " " + std::to_string(request.exportSize.width) +
                 "x" + std::to_string(request.exportSize.height),
             "");
        // The call is recorded before the throw, so a failed phase is still the last entry made up
        // to that point. This holds for every phase here.
        if (failAt == "export")
            throw std::runtime_error("Cannot open '/talks/deck.ppt' as a presentation");
        return slides;
    }
    void BuildScript(const ConversionRequest& request, std::int16_t count) override {
        Step("build " + std::to_string(count) + " " + request.speed.scriptText(), "");
        if (failAt == "build")
            throw BuildError("The presentation has no slides (slide count 0)");
    }
    void RunBuild(const ConversionRequest& request) override {
        Step("run " + request.outputFolder, "");
        // The second text is the interpreter's own output. It belongs in the cause, after the
        // reason, and not in the message the user reads.
        if (failAt == "run")
            throw BuildError("The interpreter made no movie (exit status 255)",
                             "PHP Fatal error: x");
        // The third text replaces the driver's "building the movie" at the head of the cause. The
        // empty second text adds nothing to it.
        if (failAt == "move")
            throw BuildError("Cannot move the movie", {},
                             "moving the movie into the output folder");
    }
    void WritePage(const ConversionRequest& request) override {
        Step("page " + request.presentation + " " + request.outputFolder, "");
        // Error 2 is ENOENT. The driver shows this text as it is, without the wording it puts
        // around a BuildError.
        if (failAt == "page")
            throw support::FileSystemError(
                2, "Cannot write '/out/deck.htm': No such file or directory");
    }

  private:
    // Records the call first and fails second, so that `calls` tells how far the driver came even
    // when staging throws.
    void Step(const std::string& call, const std::string& failure) {
        calls.push_back(call);
        if (failAt == "stage" && call == "stage")
            throw support::FileSystemError(2, failure);
    }
};

// The request of a deck and a folder, as the wizard or the converter checks it.
ConversionRequest DeckRequest() {
    // The speed and the export size keep their defaults, which the tests see as 50 and 720x540.
    // The page is by default written even without a new movie.
    ConversionRequest request;
    request.presentation = "/talks/deck.ppt";
    request.outputFolder = "/out";
    return request;
}

TEST(Driver, ACleanRunGoesThroughEveryPhaseAndCompletes) {
    RecordingHost host;
    FakeSteps steps;
    const ConversionOutcome outcome = RunConversion(DeckRequest(), host, steps);
    EXPECT_TRUE(outcome.Completed());
    EXPECT_EQ(steps.calls,
              (std::vector<std::string>{"stage", "export /talks/deck.ppt 720x540", "build 3 50",
                                        "run /out", "page /talks/deck.ppt /out"}));
    // The pointer goes back to normal before the caption and the result commands appear.
    EXPECT_EQ(host.events,
              (std::vector<std::string>{"busy", "idle", "caption Convert complete!", "enable"}));
    EXPECT_TRUE(host.messages.empty());
}

TEST(Driver, EachFailureHasItsMessageAndWhatFollowsIt) {
    // The driver shows this fixed text for a failed export whatever the reason was. The actual
    // reason reaches only the cause.
    const std::string exportMsg =
        "Not find MS PowerPoint in this computer, please intall it before useing Tevrano!";
    struct Case {
        std::string failAt;
        // The phases that still run, in order, with the failing one included.
        std::vector<std::string> calls;
        std::string message;
        std::string cause;  // what the phase was doing, and why it failed
    };
    // RunBuild records its call before it throws, so a failure in "run", "move" or "page" leaves
    // the same list as a clean run.
    const std::vector<std::string> built = {"stage", "export /talks/deck.ppt 720x540", "build 3 50",
                                            "run /out", "page /talks/deck.ppt /out"};
    // Staging is the only failure here that ends the run at once. A failed export skips the script
    // and the build, and a failed script skips the build, but the page is still written after
    // both.
    const Case cases[] = {
        {"stage",
         {"stage"},
         "Cannot copy '/bin/ming.so': No such file or directory",
         "staging the interpreter kit: Cannot copy '/bin/ming.so': No such file or directory"},
        {"export",
         {"stage", "export /talks/deck.ppt 720x540", "page /talks/deck.ppt /out"},
         exportMsg,
         "exporting the slides: Cannot open '/talks/deck.ppt' as a presentation"},
        {"build",
         {"stage", "export /talks/deck.ppt 720x540", "build 3 50", "page /talks/deck.ppt /out"},
         "Find a error cause by:The presentation has no slides (slide count 0), please send it to "
         "Velquist, thank you!",
         "building the movie: The presentation has no slides (slide count 0)"},
        {"run", built,
         "Find a error cause by:The interpreter made no movie (exit status 255), please send it to "
         "Velquist, thank you!",
         "building the movie: The interpreter made no movie (exit status 255): PHP Fatal error: x"},
        // The build says itself what it was doing.
        {"move", built,
         "Find a error cause by:Cannot move the movie, please send it to Velquist, thank you!",
         "moving the movie into the output folder: Cannot move the movie"},
        {"page", built, "Cannot write '/out/deck.htm': No such file or directory",
         "writing the page: Cannot write '/out/deck.htm': No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        RecordingHost host;
        FakeSteps steps;
        steps.failAt = c.failAt;
        const ConversionOutcome outcome = RunConversion(DeckRequest(), host, steps);
        EXPECT_FALSE(outcome.Completed());
        EXPECT_EQ(steps.calls, c.calls);
        // ASSERT and not EXPECT, because the next lines index the first message. A second message
        // for the same failure would be wrong as well.
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].first, c.message);
        EXPECT_EQ(host.messages[0].second, c.cause);
        // No completion caption and no result commands after any failure; the pointer is
        // back to normal at the end.
        for (const std::string& e : host.events) {
            EXPECT_EQ(e.find("caption"), std::string::npos) << e;
            EXPECT_NE(e, "enable");
        }
        EXPECT_FALSE(host.busy);
        // The page is missing in two cases only: after "stage", when it was never reached, and
        // after "page", when writing it failed.
        EXPECT_EQ(outcome.pageWritten, c.failAt != "stage" && c.failAt != "page");
    }
}

// A batch writes the page only with a new movie: a failed export or build leaves no page.
TEST(Driver, APageOnlyWithTheMovieIsLeftOutAfterAFailure) {
    for (const char* failAt : {"export", "build", "run"}) {
        SCOPED_TRACE(failAt);
        RecordingHost host;
        FakeSteps steps;
        steps.failAt = failAt;
        ConversionRequest request = DeckRequest();
        request.pageOnlyWithMovie = true;
        const ConversionOutcome outcome = RunConversion(request, host, steps);
        EXPECT_FALSE(outcome.pageWritten);
        // rfind with position 0 tests for a prefix. The last call has to be the failed phase
        // itself, for example "run /out", and not a page that followed it.
        EXPECT_NE(steps.calls.back().rfind("page", 0), 0u) << steps.calls.back();
        EXPECT_EQ(host.messages.size(), 1u);
        // The one message came before the pointer went back to normal. After a failed staging the
        // order is the other way round.
        EXPECT_EQ(host.events.back(), "idle");
    }
    RecordingHost host;
    FakeSteps steps;
    ConversionRequest request = DeckRequest();
    request.pageOnlyWithMovie = true;
    // With nothing failing, the flag does not stand in the way of a complete run.
    EXPECT_TRUE(RunConversion(request, host, steps).Completed());
}

// What the request asks is what the phases are given: the speed in the script's form, the
// export size as the caller checked it.
TEST(Driver, ThePhasesTakeTheRequestAsItWasChecked) {
    RecordingHost host;
    FakeSteps steps;
    ConversionRequest request = DeckRequest();
    // The blanks and the exponent are gone by the time the script gets the speed: " 4.5e1 "
    // arrives as 45 in "build 3 45".
    request.speed = *DisplaySpeed::OfText(" 4.5e1 ");
    request.exportSize = {1024, 768};
    EXPECT_TRUE(RunConversion(request, host, steps).Completed());
    EXPECT_EQ(steps.calls,
              (std::vector<std::string>{"stage", "export /talks/deck.ppt 1024x768", "build 3 45",
                                        "run /out", "page /talks/deck.ppt /out"}));
}

TEST(Driver, AStagingFailureRestoresThePointerBeforeItsMessage) {
    RecordingHost host;
    FakeSteps steps;
    steps.failAt = "stage";
    RunConversion(DeckRequest(), host, steps);
    // "message" without "(busy)" shows that the pointer was already normal when the text came up.
    EXPECT_EQ(host.events, (std::vector<std::string>{"busy", "idle", "message"}));
}

TEST(Driver, AnExportSizeThatIsNoSixteenBitNumberEndsTheConversionAfterStaging) {
    // "abc" and the empty text are not numbers, and 40000 is above 32767, the largest signed
    // sixteen-bit value.
    for (const char* bad : {"abc", "40000", ""}) {
        SCOPED_TRACE(bad);
        RecordingHost host;
        ConversionRequest request = DeckRequest();
        try {
            // The height is valid, so the failure can come from the width alone. The caller stores
            // the text in the request instead of showing it, and the driver reports it in its
            // turn.
            request.exportSize = ExportSizeOfTexts(bad, "540");
            ADD_FAILURE() << "read as a size";
        } catch (const std::runtime_error& e) {
            request.exportSizeFailure = e.what();
        }
        FakeSteps steps;
        const ConversionOutcome outcome = RunConversion(request, host, steps);
        EXPECT_TRUE(outcome.staged);
        EXPECT_FALSE(outcome.exported);
        // The size is looked at after staging and before the export, so "stage" is the only call.
        EXPECT_EQ(steps.calls, std::vector<std::string>{"stage"});
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].first, request.exportSizeFailure);
        EXPECT_EQ(host.messages[0].second, "reading the export size: " + request.exportSizeFailure);
        EXPECT_EQ(host.events, (std::vector<std::string>{"busy", "idle", "message"}));
    }
    // A staging that fails says so, and the size is not looked at.
    RecordingHost host;
    // Both failures are set up at once. The single message has to be the one from staging, which
    // shows which of the two is looked at first.
    ConversionRequest request = DeckRequest();
    request.exportSizeFailure = "Overflow";
    FakeSteps steps;
    steps.failAt = "stage";
    RunConversion(request, host, steps);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].second.rfind("staging the interpreter kit: ", 0), 0u);
}

TEST(ExportSize, TheBoxesTextIsItsNearestSixteenBitWholeNumber) {
    struct Case {
        const char* text;
        int size;  // -1: "Type mismatch", -2: "Overflow"
    };
    // A half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range applies to the
    // rounded value, so 32767.4 passes as 32767 while 32768 overflows. Blanks around the number
    // are accepted, but not inside it. Hexadecimal and "inf" are refused, though strtod would read
    // them.
    const Case cases[] = {
        {"720", 720},   {" 540 ", 540},     {"2.5", 2},    {"3.5", 4},     {"-32768", -32768},
        {"7.2e2", 720}, {"32767.4", 32767}, {"32768", -2}, {"-32769", -2}, {"1e300", -2},
        {"72O", -1},    {"", -1},           {"0x10", -1},  {"inf", -1},    {"7 20", -1},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(ExportSizeOfText(c.text), c.size) << c.text;
            // Both boxes, each read as its own.
            const ExportSize size = ExportSizeOfTexts(c.text, "540");
            EXPECT_EQ(size.width, c.size);
            EXPECT_EQ(size.height, 540);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(
                e.what(),
                c.size == -2
                    ? "Overflow"
                    : ("Type mismatch: '" + std::string(c.text) + "' is not a number").c_str())
                << c.text;
            // A text with an expected size of zero or more must not end up here.
            EXPECT_LT(c.size, 0) << c.text;
        }
    }
    // The width is read first, and either failure is said with its own text.
    for (const auto& [width, height, why] :
         {std::tuple{"72O", "5x", "'72O'"}, std::tuple{"720", "54O", "'54O'"}}) {
        // In the first pair both texts are bad and the message names '72O', the width. In the
        // second the width is good, so '54O' is named.
        try {
            ExportSizeOfTexts(width, height);
            ADD_FAILURE() << width << " " << height;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "Type mismatch: " + std::string(why) + " is not a number");
        }
    }
}

TEST(Driver, ASecondConversionWaitsForTheLockAndSaysSo) {
    test::TempDir dir;
    // The lock file lies beside the folder, with ".lock" added to its name, and not inside it.
    const std::string lockFile = ScriptDirLockFile(dir / "php");
    EXPECT_EQ(lockFile, dir / "php.lock");
    // The test plays the first conversion. A flock belongs to the open file description, so this
    // descriptor blocks the driver's own open of the file even within one process.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    RecordingHost host;
    FakeSteps steps;
    std::atomic<bool> done{false};
    std::thread second([&] {
        RunConversion(DeckRequest(), host, steps, lockFile);
        done = true;
    });
    // Gives the second thread time to reach the lock. If it starts late, the checks below still
    // hold, so a slow machine cannot make them fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done);
    EXPECT_TRUE(steps.calls.empty()) << "a phase ran while another conversion held the lock";
    ::close(fd);  // the first conversion ends
    // Closing the only descriptor released the flock, so the waiting run can go on. Joining here
    // also puts the thread's writes to `host` and `steps` before the reads below.
    second.join();
    EXPECT_TRUE(done);
    ASSERT_FALSE(host.progress.empty());
    // The wait is the very first progress report, made before any phase has started.
    EXPECT_NE(host.progress[0].find("Waiting for another conversion"), std::string::npos);
    EXPECT_EQ(steps.calls.size(), 5u);
}

// An output folder's lock is there only while it is held: the next in line takes the file
// that is then at the name, not the one its holder removed, so that two conversions never hold
// the folder at once; a link at the name is refused; and a program ending on a signal removes
// what it holds.
TEST(Driver, AnOutputFoldersLockLeavesNoTraceAndIsHeldByOneAtATime) {
    test::TempDir dir;
    // Unlike the ScriptDir lock, this one lies inside the folder it protects, so a file left
    // behind would show up among the results.
    const std::string lockFile = OutputFolderLockFile(dir.str());
    EXPECT_EQ(lockFile, dir / ".tevrano.lock");
    RecordingHost host;
    std::atomic<int> holding{0};
    // The highest number of threads seen holding the lock at the same moment.
    std::atomic<int> most{0};
    std::vector<std::thread> conversions;
    for (int i = 0; i < 4; ++i) {
        conversions.emplace_back([&] {
            // Each thread has its own host, because the vectors of RecordingHost have no
            // protection against several writers.
            RecordingHost own;
            const ConversionLock lock(lockFile, true, own, {});
            ASSERT_TRUE(lock.held());
            const int now = ++holding;
            // Raises `most` to `now` unless it is already as high. A failed exchange reloads
            // `seen` with the current value, so the loop ends once another thread has stored as
            // much or more. With `most` at 1 and `now` at 2, it stores 2.
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            // Earlier holders remove the file when they finish, so the one that holds now must
            // have its own file at the name.
            EXPECT_TRUE(std::filesystem::exists(lockFile));
            // Holding on for a while makes the four threads overlap, so a lock that let two in
            // would be noticed.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            // Counted down while the lock is still held, as its destructor runs at the end of the
            // lambda. The other way round, the next holder could count itself in first and make
            // `most` 2 without any overlap.
            --holding;
        });
    }
    for (std::thread& t : conversions)
        t.join();
    EXPECT_EQ(most, 1) << "two held the folder at once";
    EXPECT_FALSE(std::filesystem::exists(lockFile));

    {
        const ConversionLock lock(lockFile, true, host, {});
        // Called while the lock object is alive, as on a signal. The block then ends, and the
        // destructor runs with the file already gone, before the link is put at the same name.
        RemoveHeldLockFiles();
        EXPECT_FALSE(std::filesystem::exists(lockFile));
    }
    // The target does not exist. Opening through the link with creation on would make "elsewhere",
    // which the last check of this test looks for.
    std::filesystem::create_symlink(dir / "elsewhere", lockFile);
    try {
        const ConversionLock lock(lockFile, true, host, {});
        ADD_FAILURE() << "a link was followed";
    } catch (const LockError& e) {
        // ELOOP is what open reports for a link it was told not to follow. NothingCanBeWritten
        // must not count it among its errors.
        EXPECT_EQ(e.code(), ELOOP);
        EXPECT_FALSE(NothingCanBeWritten(e));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

TEST(Driver, ALockThatCannotBeTakenEndsTheConversionBeforeAnyPhase) {
    test::TempDir dir;
    // A directory at the lock's name cannot be opened for writing, which gives the first reason
    // below. The second case fails because the parent "gone" does not exist.
    std::filesystem::create_directory(dir / "php.lock");
    struct Case {
        std::string lockFile;
        const char* reason;
    };
    const Case cases[] = {
        {dir / "php.lock", "Is a directory"},
        {dir / "gone/php.lock", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lockFile);
        RecordingHost host;
        FakeSteps steps;
        const ConversionOutcome outcome = RunConversion(DeckRequest(), host, steps, c.lockFile);
        EXPECT_FALSE(outcome.staged);
        EXPECT_TRUE(steps.calls.empty()) << "a phase ran unlocked";
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].first,
                  "Cannot lock '" + c.lockFile + "' against other conversions: " + c.reason);
        // The pointer turns busy before the lock is tried, so this failure too has to restore it
        // before the message.
        EXPECT_EQ(host.events, (std::vector<std::string>{"busy", "idle", "message"}));
    }
}

}  // namespace
}  // namespace tevrano::convert
