// A stop asked of the conversion at each point where it reports its progress, or while the
// interpreter runs: the run ends there without a message, nothing new reaches the output
// folder, and what the stopped phases left in ScriptDir and the temporary folder is gone.
#include <thread>

#include "StandIns.h"
#include "TestSupport.h"

namespace tevrano::test {
namespace {

namespace fs = std::filesystem;

// Records what the driver asks of its host, and asks the stop at a chosen report.
class StoppingHost : public convert::ConversionHost {
  public:
    // Empty for the case that asks from another thread; Progress tests for that before calling it.
    std::function<bool(const convert::ConversionProgress&)> stopAt;
    // RunConversion gets this source's token. A report may match stopAt more than once: asking
    // again changes nothing.
    std::stop_source source;
    std::vector<std::string> events;

    // Recorded so that an unexpected message breaks the exact comparison of events; the second
    // text, the cause, is dropped.
    void ShowMessage(const std::string& text, const std::string&) override {
        events.push_back("message " + text);
    }
    void SetBusy(bool busy) override { events.push_back(busy ? "busy" : "idle"); }
    void SetStageCaption(const std::string& c) override { events.push_back("caption " + c); }
    void EnableResultCommands() override { events.push_back("enable"); }
    // Reports are not added to events, so the same expected list serves every case, however far
    // the run came.
    void Progress(const convert::ConversionProgress& p) override {
        if (stopAt && stopAt(p))
            source.request_stop();
    }
};

TEST(DriverStop, AStopAtAnyPointKeepsTheOutputFolderAsItWas) {
    using P = convert::ConversionPhase;
    const auto phase = [](P p) {
        // The phase is captured by value because the returned lambda outlives this call.
        return [p](const convert::ConversionProgress& r) { return r.phase == p; };
    };
    const struct {
        const char* name;
        std::function<bool(const convert::ConversionProgress&)> at;
        bool whileTheInterpreterRuns;  // asked from another thread instead
        bool movieLanded;              // the stop came after the new movie was in place
    } cases[] = {
        {"staging", phase(P::Staging), false, false},
        {"opening", phase(P::Opening), false, false},
        {"slide 2", [](const convert::ConversionProgress& r) { return r.slide == 2; }, false,
         false},
        {"writing the script", phase(P::WritingScript), false, false},
        {"starting the interpreter",
         [](const convert::ConversionProgress& r) {
             // rfind with position 0 can match only at the start, so this is a prefix test and
             // whatever follows in the description does not matter.
             return r.description.rfind("Running the interpreter", 0) == 0;
         },
         false, false},
        {"while the interpreter runs", nullptr, true, false},
        {"moving the movie",
         [](const convert::ConversionProgress& r) {
             return r.description.rfind("Moving the movie", 0) == 0;
         },
         false, false},
        {"writing the page", phase(P::WritingPage), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandIns tools;
        // With 30 seconds for the build, the stop asked about 200 ms after it is noticed comes
        // well before the interpreter would end by itself.
        tools.SetTimes(0, 0, c.whileTheInterpreterRuns ? 30 : 0);
        StandInFolders folders;
        const std::string scriptDir = folders.settings.folders.scriptDir;
        TempDir data;
        fs::create_directory(data / "out");
        WriteFile(data / "Talk.ppt", "slides");
        WriteFile(data / "out/output.swf", "the earlier movie");
        WriteFile(data / "out/Talk.htm", "the earlier page");
        fs::create_directories(scriptDir);
        WriteFile(scriptDir + "/output.swf", "a movie left in ScriptDir");
        TempDir tmp;  // the temporary folder of the run
        const ScopedEnv tmpdir("TMPDIR", tmp.str());

        StoppingHost host;
        convert::ConversionRequest request;
        request.presentation = data / "Talk.ppt";
        request.outputFolder = data / "out";
        host.stopAt = c.at;
        std::thread asker;
        if (c.whileTheInterpreterRuns) {
            // RunConversion keeps the test's thread until the run is over, so a stop in the middle
            // of the build has to come from a second thread.
            asker = std::thread([&] {
                while (tools.Builds() == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                host.source.request_stop();
            });
        }
        StandInSteps steps(folders.settings, host, tools, 3);
        const convert::ConversionOutcome outcome = convert::RunConversion(
            request, host, steps, folders.LockFile(), host.source.get_token());
        // Only one case starts the thread. It must be joined before the case ends: it uses tools
        // and host by reference, and destroying a joinable std::thread terminates the program.
        if (asker.joinable())
            asker.join();

        EXPECT_TRUE(outcome.stopped);
        EXPECT_FALSE(outcome.Completed());
        // The whole list is compared: the busy state is taken back, and there is no message, no
        // caption and no enabling of the result commands.
        EXPECT_EQ(host.events, (std::vector<std::string>{"busy", "idle"}));
        EXPECT_EQ(ReadWhole(data / "out/output.swf"),
                  c.movieLanded ? "new movie" : "the earlier movie");
        // The earlier page stays even where the new movie has landed, since that stop is asked at
        // the WritingPage report, before the page is replaced.
        EXPECT_EQ(ReadWhole(data / "out/Talk.htm"), "the earlier page");
        // Just output.swf and Talk.htm: no partial or temporary file may remain beside them.
        EXPECT_EQ(std::distance(fs::directory_iterator(data / "out"), fs::directory_iterator()), 2);
        // A landed movie has been moved out of ScriptDir, so none is there; in the other cases the
        // one from before the run must be there with its old bytes.
        EXPECT_EQ(fs::exists(scriptDir + "/output.swf"), !c.movieLanded);
        if (!c.movieLanded) {
            EXPECT_EQ(ReadWhole(scriptDir + "/output.swf"), "a movie left in ScriptDir");
        }
        EXPECT_FALSE(fs::exists(scriptDir + "/output.php"));
        EXPECT_FALSE(fs::exists(scriptDir + "/output.swf.Ab12Cd"));
        EXPECT_FALSE(fs::exists(scriptDir + "/output.swf.previous"));
        EXPECT_TRUE(fs::is_empty(tmp.str()));
        EXPECT_EQ(tools.StillRunning(), std::vector<pid_t>{});
    }
}

}  // namespace
}  // namespace tevrano::test
