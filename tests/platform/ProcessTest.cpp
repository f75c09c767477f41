// Starting hidden processes: no shell, the working folder, captured output, the time limit
// that ends a hung process together with what it started, and a stop asked from another
// thread.
#include "platform/Process.h"

#include <signal.h>

#include <functional>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include "../convert/TestUtil.h"

namespace tevrano::platform {
namespace {

using test::ProcessEnded;
using test::ReadFile;
using test::TempDir;
using test::WriteExecutable;

// Runs small shell scripts, written into a temporary folder, through RunProcess and judges them by
// the files they leave behind: captured output, process ids or a marker. A program that ran to its
// end comes back as a ProcessResult, while one that could not start or was asked to stop surfaces
// as an exception. In the tests that stop a running script, a second thread waits for the script's
// pid file before it asks, so the request meets a live process. StopScope supplies a stop token,
// and optionally a temporary folder, to processes started on the same thread without a token of
// their own.
TEST(Process, FindsExecutablesOnPathOnly) {
    TempDir a;
    TempDir b;
    WriteExecutable(b / "tool", "#!/bin/sh\n");
    // This file comes first on the path but lacks execute permission, so finding the one in b
    // shows that the search goes on past a match it cannot run.
    test::WriteFile(a / "tool", "not executable");
    test::ScopedEnv path("PATH", a.path() + "::relative:" + b.path());
    EXPECT_EQ(FindOnPath("tool"), b / "tool");
    EXPECT_EQ(FindOnPath("missing"), "");
    // A name with a slash is not looked up at all; like a missing or empty name it gives an empty
    // string, not an exception.
    EXPECT_EQ(FindOnPath("./tool"), "");
    EXPECT_EQ(FindOnPath(""), "");
}

TEST(Process, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    TempDir dir;
    const std::string tricky[] = {
        "two words", "it's \"quoted\"", "$(touch pwned)", "-dash", "Ünïcödé ☃", "; rm -rf x", ""};
    // Brackets and one line per argument make the boundaries visible: a split "two words" would
    // print two lines, and the empty last argument must still print "[]".
    WriteExecutable(dir / "show",
                    "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\npwd\n");
    ProcessOptions options;
    options.workingFolder = dir.path();
    options.outputFile = dir / "out.txt";
    // The first element is the program's own name, which "$@" leaves out, so "show" does not
    // appear in the expected output.
    std::vector<std::string> args = {"show"};
    args.insert(args.end(), std::begin(tricky), std::end(tricky));
    const ProcessResult r = RunProcess(dir / "show", args, options);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    std::string expected;
    for (const std::string& t : tricky)
        expected += "[" + t + "]\n";
    expected += dir.path() + "\n";
    EXPECT_EQ(ReadFile(dir / "out.txt"), expected);
    // Had a shell expanded "$(touch pwned)", the file would have appeared here, in the working
    // folder.
    EXPECT_FALSE(test::Exists(dir / "pwned"));
}

TEST(Process, ReportsTheExitStatusAndCapturesBothStreams) {
    TempDir dir;
    WriteExecutable(dir / "fail", "#!/bin/sh\necho out\necho err >&2\nexit 3\n");
    ProcessOptions options;
    options.outputFile = dir / "log";
    const ProcessResult r = RunProcess(dir / "fail", {"fail"}, options);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(DescribeResult(r), "exit status 3");
    // Both lines survive in order only if the two streams share one file position or append; with
    // separate positions "err" would overwrite "out".
    EXPECT_EQ(ReadFile(dir / "log"), "out\nerr\n");
}

TEST(Process, AProgramThatCannotStartThrows) {
    TempDir dir;
    EXPECT_THROW(RunProcess(dir / "absent", {"absent"}), ProcessError);
    WriteExecutable(dir / "ok", "#!/bin/sh\n");
    ProcessOptions options;
    // The program itself is fine here, so only the missing working folder can cause the exception.
    options.workingFolder = dir / "no-such-folder";
    EXPECT_THROW(RunProcess(dir / "ok", {"ok"}, options), ProcessError);
}

TEST(Process, AHungProcessAndItsChildrenAreEndedAtTheTimeLimit) {
    TempDir dir;
    // The child starts a grandchild that would outlive it, then hangs itself.
    WriteExecutable(dir / "hang",
                    "#!/bin/sh\n/bin/sleep 600 &\necho $! > \"$1\"\n/bin/sleep 600\n");
    ProcessOptions options;
    // The limit must leave the script time to write the grandchild's pid; with an empty file the
    // std::stoi below would throw.
    options.timeLimit = std::chrono::milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult r = RunProcess(dir / "hang", {"hang", dir / "grandchild"}, options);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.exited);
    // Far below the 600 seconds of the sleeps, so passing means the call did not wait for them to
    // finish.
    EXPECT_LT(took, std::chrono::seconds(10));
    const pid_t grandchild = std::stoi(ReadFile(dir / "grandchild"));
    // Killed and reaped by init soon after; give it a moment.
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = ProcessEnded(grandchild);
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone) << "the grandchild " << grandchild << " still runs";
}

// Waits a moment for a process that was sent away to be gone.
bool EndsSoon(pid_t pid) {
    // 100 checks 20 ms apart give up after about two seconds; a process already gone returns
    // without sleeping.
    for (int i = 0; i < 100; ++i) {
        if (ProcessEnded(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(Process, AStopFromAnotherThreadEndsTheChildAndItsGroup) {
    const struct {
        const char* name;
        const char* trap;  // how the child and its grandchild take the polite request
    } cases[] = {
        {"ends on the polite request", ""},
        {"ignores the polite request", "trap '' TERM\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The child's pid is written last, so once that file exists the grandchild's is already
        // complete. An ignored TERM is inherited by the programs the shell starts, so in the
        // second case the grandchild ignores it too.
        WriteExecutable(dir / "busy", std::string("#!/bin/sh\n") + c.trap +
                                          "/bin/sleep 600 &\necho $! > \"$1\"\necho $$ > \"$2\"\n"
                                          "while :; do /bin/sleep 1; done\n");
        std::stop_source source;
        ProcessOptions options;
        options.stop = source.get_token();
        std::thread asker([&] {
            while (!test::Exists(dir / "child"))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The shell creates the file before echo fills it, so this pause lets the pid arrive
            // before the stop is asked.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            source.request_stop();
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(RunProcess(dir / "busy", {"busy", dir / "grandchild", dir / "child"}, options),
                     ProcessStopped);
        // The thread uses source and dir by reference, so it must finish before they go out of
        // scope; destroying a joinable std::thread would also terminate the program.
        asker.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        for (const char* who : {"child", "grandchild"}) {
            const pid_t pid = std::stoi(ReadFile(dir / who));
            EXPECT_TRUE(EndsSoon(pid)) << "the " << who << " " << pid << " still runs";
        }
    }
}

TEST(Process, AStopAskedBeforehandStartsNothing) {
    TempDir dir;
    WriteExecutable(dir / "mark", "#!/bin/sh\ntouch \"$1\"\n");
    std::stop_source source;
    source.request_stop();
    ProcessOptions options;
    options.stop = source.get_token();
    EXPECT_THROW(RunProcess(dir / "mark", {"mark", dir / "ran"}, options), ProcessStopped);
    {
        // The same refusal, with the token now coming from the thread's scope instead of the
        // options.
        StopScope scope(source.get_token());
        EXPECT_THROW(RunProcess(dir / "mark", {"mark", dir / "ran"}), ProcessStopped);
    }
    EXPECT_FALSE(test::Exists(dir / "ran"));
    // Outside the scope, and with a live stop, the program runs and reports as usual.
    EXPECT_TRUE(RunProcess(dir / "mark", {"mark", dir / "ran"}).exited);
    std::stop_source live;
    options.stop = live.get_token();
    WriteExecutable(dir / "fail", "#!/bin/sh\nexit 4\n");
    const ProcessResult r = RunProcess(dir / "fail", {"fail"}, options);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 4);
}

TEST(Process, TheThreadsStopReachesProcessesStartedWithoutAToken) {
    TempDir dir;
    // With exec the sleep takes over the shell's process, so the pid written is that of the
    // process to be ended.
    WriteExecutable(dir / "wait", "#!/bin/sh\necho $$ > \"$1\"\nexec /bin/sleep 600\n");
    std::stop_source outer;
    std::stop_source inner;
    EXPECT_FALSE(CurrentStop().stop_possible());
    {
        StopScope a(outer.get_token());
        {
            StopScope b(inner.get_token());
            std::thread asker([&] {
                while (!test::Exists(dir / "pid"))
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                inner.request_stop();
            });
            // Only the inner source is asked, so the exception shows that the innermost scope's
            // token is the one used.
            EXPECT_THROW(RunProcess(dir / "wait", {"wait", dir / "pid"}), ProcessStopped);
            asker.join();
            EXPECT_TRUE(EndsSoon(std::stoi(ReadFile(dir / "pid"))));
        }
        // The outer scope is back; its stop was never asked.
        EXPECT_FALSE(CurrentStop().stop_requested());
        // A default token would answer false here, so this tells the restored outer token from
        // none at all.
        EXPECT_TRUE(CurrentStop().stop_possible());
    }
    EXPECT_FALSE(CurrentStop().stop_possible());
    // Another thread has its own (no) scope.
    StopScope scope(inner.get_token());
    bool otherHasNone = false;
    // This thread's scope holds a token whose stop was already asked, yet the new thread sees
    // none. Joining first makes the flag readable without a race.
    std::thread([&] { otherHasNone = !CurrentStop().stop_possible(); }).join();
    EXPECT_TRUE(otherHasNone);
}

TEST(Process, AScopesTemporaryFolderIsTheChildsTmpdir) {
    TempDir dir;
    WriteExecutable(dir / "tmp", "#!/bin/sh\nprintf '%s' \"$TMPDIR\" > \"$1\"\n");
    // The redirection truncates the file, so each call returns only what its own run saw.
    auto seen = [&] {
        ProcessOptions options;
        RunProcess(dir / "tmp", {"tmp", dir / "seen"}, options);
        return ReadFile(dir / "seen");
    };
    // Set before the scopes, so that a scope's folder has to override an existing value and the
    // last check has one to fall back to.
    test::ScopedEnv tmpdir("TMPDIR", dir / "ours");
    std::stop_source source;
    {
        StopScope job(source.get_token(), dir / "job");
        EXPECT_EQ(seen(), dir / "job");
        {
            StopScope inner(source.get_token());  // keeps the folder of the job
            EXPECT_EQ(seen(), dir / "job");
        }
        EXPECT_EQ(seen(), dir / "job");
    }
    EXPECT_EQ(seen(), dir / "ours");
}

TEST(Process, LastWordsAreTheLastLinesWorthReporting) {
    TempDir dir;
    const std::string log = dir / "log";
    // Carriage returns, trailing blanks and whitespace-only lines are mixed in, and none of them
    // may show up in the result.
    test::WriteFile(log,
                    "first\r\n\n  \nWarning: failed to launch javaldx\nsecond  \t\r\n"
                    "third\n\n");
    const auto notJava = [](const std::string& line) {
        return line.find("javaldx") == std::string::npos;
    };
    // The count applies after the filter: asking for 2 lines and keeping only "first" gives
    // "first", although the last two lines are "second" and "third". An empty function keeps every
    // line that is not blank.
    const struct {
        std::size_t count;
        std::function<bool(const std::string&)> keep;
        const char* said;
    } cases[] = {
        {1, {}, "third"},
        {2, {}, "second / third"},
        {9, {}, "first / Warning: failed to launch javaldx / second / third"},
        {9, notJava, "first / second / third"},
        {2, [](const std::string& l) { return l == "first"; }, "first"},
        {2, [](const std::string&) { return false; }, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LastWords(log, c.count, c.keep), c.said) << c.count;
    EXPECT_EQ(LastWords(dir / "missing", 2), "");
}

}  // namespace
}  // namespace tevrano::platform
