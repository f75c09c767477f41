// One office: LibreOffice started headless with a private profile and pipe, reused for every
// presentation, restarted once when it dies or hangs, never outliving its owner; against the
// real LibreOffice and stand-ins for it (a program that never answers, a process that holds
// the pipe's name).
#include "OfficeTestSupport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <stop_token>

#include "office/OfficePool.h"
#include "office/Presentation.h"
#include "platform/Process.h"

extern char** environ;

namespace tevrano {
namespace {

using namespace officetest;

TEST_F(OfficeTest, OneHeadlessOfficeWithAPrivateProfileAndPipeServesEveryPresentation) {
    Office office;
    office.StartInBackground();
    office.WaitUntilReady();
    const pid_t pid = office.Pid();
    ASSERT_TRUE(Alive(pid));
    // The office itself, not the script and launcher in front of it.
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe").filename(), "soffice.bin");
    const std::vector<std::string> args = Arguments(pid);
    auto has = [&](const std::string& prefix) {
        return std::any_of(args.begin(), args.end(),
                           [&](const std::string& a) { return a.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("-env:UserInstallation=file://" + tmp.path() + "/tevrano-office-"));
    EXPECT_TRUE(has("--headless"));
    EXPECT_FALSE(has("--accept"));
    // The pipe is named in the private profile, and on no command line of this machine.
    const std::string pipe = PipeNameOf(pid);
    EXPECT_EQ(
        pipe.rfind("tevrano-" + std::to_string(::getuid()) + "-" + std::to_string(::getpid()) + "-",
                   0),
        0u)
        << pipe;
    EXPECT_TRUE(ProcessesMentioning(pipe).empty());
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
        if (entry.path().filename().string().rfind("tevrano-office-", 0) == 0) {
            EXPECT_EQ(entry.status().permissions() & fs::perms::all, fs::perms::owner_all)
                << "the profile lies in a private folder";
        }
    }
    struct stat socketFacts {};
    ASSERT_EQ(::stat(office::OfficePipeSocket(pipe).c_str(), &socketFacts), 0);
    EXPECT_TRUE(S_ISSOCK(socketFacts.st_mode));
    EXPECT_EQ(socketFacts.st_uid, ::getuid());
    EXPECT_EQ(socketFacts.st_mode & 0022, 0u) << "others may not connect";

    const std::pair<const char*, int> decks[] = {{"SampleShow.ppt", 2}, {"60003.ppt", 6}};
    for (const auto& [deck, pages] : decks) {
        const std::string pdf = work / (std::string(deck) + ".pdf");
        office.MakePdf(Copy(deck), pdf);
        EXPECT_EQ(Pages(pdf), pages) << deck;
    }
    EXPECT_EQ(office.Pid(), pid);
    EXPECT_EQ(office.Starts(), 1);

    office.End();
    EXPECT_FALSE(Alive(pid));
    EXPECT_EQ(office.Pid(), -1);
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "the private folder goes with the office";
    EXPECT_FALSE(fs::exists(fs::symlink_status(office::OfficePipeSocket(pipe))));
}

// A new profile knows the office's version, so the office skips its self-tests of a new
// version (over a second at each start); the extension state that a first start sets up is
// kept, so that later profiles need no second start.
TEST_F(OfficeTest, NewProfilesSkipTheSelfTestsAndTheSecondStartOfAFirstRun) {
    const std::string program = office::OfficeProgramFor(platform::FindOnPath("soffice"));
    const std::string extensions = work / "extensions";
    bool restarted[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::string profile = tmp / ("profile-" + std::to_string(i));
        office::OfficeProcess office(program, profile, office::FreshOfficePipeName(),
                                     tmp / ("office-" + std::to_string(i) + ".log"), nullptr,
                                     extensions);
        office.WaitUntilListening(std::chrono::steady_clock::now() + 60s);
        restarted[i] = office.Restarted();
        if (office.Restarted())
            office.KeepExtensionsAs(extensions);
        EXPECT_NE(Read(profile + "/user/registrymodifications.xcu").find("ooSetupLastVersion"),
                  std::string::npos);
        EXPECT_FALSE(fs::exists(profile + "/user/GraphicsRenderTests.log")) << "the self-tests ran";
    }
    EXPECT_TRUE(restarted[0]) << "a first profile is set up in two starts";
    EXPECT_TRUE(fs::exists(extensions + "/buildid"));
    EXPECT_FALSE(restarted[1]) << "the kept extension state saves the second start";
}

TEST_F(OfficeTest, APresentationTheOfficeRefusesFailsOnceAndTheOfficeStays) {
    Office office;
    Write(work / "notes.ppt", "just some text\n");
    const std::string cut = work / "cut.ppt";
    Write(cut, Read(Fixture("SampleShow.ppt")).substr(0, 30000));
    // The encrypted deck with its Current User header token set to "not encrypted": the file
    // no longer says it is encrypted, and LibreOffice cannot load it at all (its "wrong
    // version" error), as with other decks it cannot load; no password is to blame.
    std::string unlocked = Read(Fixture("Password_Protected-np-hello.ppt"));
    const std::string encrypted("\xDF\xC4\xD1\xF3", 4);
    ASSERT_NE(unlocked.find(encrypted), std::string::npos);
    unlocked.replace(unlocked.find(encrypted), 4, std::string("\x5F\xC0\x91\xE3", 4));
    Write(work / "unlocked.ppt", unlocked);
    const struct {
        std::string presentation;
        const char* says;
        const char* never;
    } cases[] = {
        {Copy("Password_Protected-np-hello.ppt"), "it is protected by a password", "error 0x"},
        {work / "unlocked.ppt", "the file is damaged, or of a version of its format", "password"},
        {work / "notes.ppt", "does not recognize its format", "password"},
        {cut, "does not recognize its format", "password"},
    };
    for (const auto& c : cases) {
        try {
            office.MakePdf(c.presentation, work / "out.pdf");
            ADD_FAILURE() << c.presentation << " made a PDF";
        } catch (const office::DocumentRefused& e) {
            const std::string why = e.what();
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
            EXPECT_EQ(why.find(c.never), std::string::npos) << why;
        }
    }
    EXPECT_EQ(office.Starts(), 1) << "a refused document is no reason to start again";
    office.MakePdf(Copy("WithMaster.ppt"), work / "good.pdf");
    EXPECT_EQ(Pages(work / "good.pdf"), 2);
}

// Killed as it loads the presentation or as it writes the PDF: an office that dies as it
// writes leaves the PDF's lock file and its scratch files beside it, which must not make the
// second office refuse to write the same PDF.
TEST_F(OfficeTest, AnOfficeKilledInTheMiddleOfAnExportIsStartedAgainAndTheWorkDoneAgain) {
    const std::string lock = work / ".~lock.out.pdf#";
    const std::pair<const char*, std::function<bool()>> moments[] = {
        {"as it loads", [] { return true; }},
        {"as it writes the PDF", [&] { return fs::exists(lock); }},
    };
    for (const auto& [moment, due] : moments) {
        Office office;
        office.WaitUntilReady();
        const pid_t first = office.Pid();
        const std::string firstPipe = PipeNameOf(first);
        const std::string deck = Copy("37625.ppt");
        EXPECT_EQ(MakePdfWhile(office, deck, due, [&] { ::kill(first, SIGKILL); }), "") << moment;
        EXPECT_EQ(Pages(work / "out.pdf"), 29) << moment;
        EXPECT_EQ(office.Starts(), 2) << moment;
        EXPECT_FALSE(Alive(first)) << moment;
        EXPECT_TRUE(Alive(office.Pid())) << moment;
        EXPECT_FALSE(fs::exists(fs::symlink_status(office::OfficePipeSocket(firstPipe))))
            << moment << ": the killed office's socket is left behind";
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(work.path()))
            left.push_back(entry.path().filename());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"37625.ppt", "out.pdf"})) << moment;
        fs::remove(deck);
        fs::remove(work / "out.pdf");
    }
}

TEST_F(OfficeTest, AnOfficeThatStopsAnsweringIsEndedAtTheLimitAndTheWorkTriedOnceMore) {
    office::SetOfficeTimeLimit(8s);
    Office office;
    office.WaitUntilReady();
    const pid_t first = office.Pid();
    // The first office freezes as it works; the second one does the work.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MakePdfWhile(office, Copy("60003.ppt"), 50ms, [&] { ::kill(first, SIGSTOP); }), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 8s);
    EXPECT_EQ(Pages(work / "out.pdf"), 6);
    EXPECT_EQ(office.Starts(), 2);
    EXPECT_FALSE(Alive(first));

    // Every office freezes: the second time is the end, with the limit in the message.
    std::atomic<bool> freezing{true};
    std::thread freezer([&] {
        while (freezing) {
            if (office.Pid() > 0)
                ::kill(office.Pid(), SIGSTOP);
            std::this_thread::sleep_for(20ms);
        }
    });
    try {
        office.MakePdf(work / "60003.ppt", work / "again.pdf");
        ADD_FAILURE() << "a frozen office made a PDF";
    } catch (const office::OfficeLost& e) {
        EXPECT_NE(std::string(e.what()).find("within 8 seconds"), std::string::npos) << e.what();
    }
    freezing = false;
    freezer.join();
    EXPECT_EQ(office.Starts(), 3);
    // The next work finds a new office.
    office.MakePdf(work / "60003.ppt", work / "after.pdf");
    EXPECT_EQ(Pages(work / "after.pdf"), 6);
}

TEST_F(OfficeTest, AStandInThatNeverAnswersIsEndedAtTheLimitTwiceAndLeavesNothing) {
    office::SetOfficeTimeLimit(1500ms);
    // One program takes nothing and says nothing; the other listens on the pipe but never
    // accepts, so that a connection hangs in the handshake.
    const std::string silent = work / "silent-soffice";
    Write(silent, "#!/bin/sh\necho $$ >> '" + work / "pids" + "'\nexec sleep 600\n", 0755);
    const std::string deaf = work / "deaf-soffice";
    Write(deaf,
          "#!/usr/bin/python3\n"
          "import os, socket, sys, time, urllib.parse\n"
          "open('" +
              work / "pids" +
              "', 'a').write('%d\\n' % os.getpid())\n"
              "profile = [a for a in sys.argv if a.startswith('-env:UserInstallation=')][0]\n"
              "profile = urllib.parse.unquote(profile.split('file://')[1])\n"
              "xcu = open(profile + '/user/registrymodifications.xcu').read()\n"
              "name = xcu.split('pipe,name=')[1].split(';')[0]\n"
              "s = socket.socket(socket.AF_UNIX)\n"
              "s.bind('/tmp/OSL_PIPE_%d_%s' % (os.getuid(), name))\n"
              "s.listen(5)\n"
              "time.sleep(600)\n",
          0755);
    for (const std::string& program : {silent, deaf}) {
        Office office(Office::Options{program, {}});
        const auto start = std::chrono::steady_clock::now();
        try {
            office.MakePdf(Copy("SampleShow.ppt"), work / "out.pdf");
            ADD_FAILURE() << program << " made a PDF";
        } catch (const office::OfficeLost& e) {
            EXPECT_NE(std::string(e.what()).find("did not answer within 1500 ms"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
        EXPECT_EQ(office.Starts(), 2) << program;
        std::istringstream pids(Read(work / "pids"));
        for (pid_t pid; pids >> pid;)
            EXPECT_TRUE(GoneWithin(pid, 2s)) << program << " " << pid;
        fs::remove(work / "SampleShow.ppt");
        fs::remove(work / "pids");
    }
    // The next run, with the real office, works.
    office::SetOfficeTimeLimit(oldLimit);
    Office office;
    office.MakePdf(Copy("SampleShow.ppt"), work / "real.pdf");
    EXPECT_EQ(Pages(work / "real.pdf"), 2);
}

TEST_F(OfficeTest, AStandInThatEndsAtOnceIsReportedWithWhatItSaid) {
    const std::string broken = work / "broken-soffice";
    Write(broken, "#!/bin/sh\necho 'the office cannot start here' >&2\nexit 3\n", 0755);
    Office office(Office::Options{broken, {}});
    try {
        office.WaitUntilReady();
        ADD_FAILURE() << "a program that ends at once answered";
    } catch (const office::OfficeLost& e) {
        EXPECT_NE(std::string(e.what()).find("exit status 3"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("the office cannot start here"), std::string::npos)
            << e.what();
    }
}

TEST_F(OfficeTest, APipeNameTakenByAnotherProcessIsLeftToIt) {
    // Another process listens under the name the office would get, and notes every byte it
    // is sent.
    const std::string taken = "tevrano-taken-" + std::to_string(::getpid());
    const std::string socketPath = office::OfficePipeSocket(taken);
    const std::string heard = work / "heard";
    const std::string listener =
        "import os, socket\n"
        "s = socket.socket(socket.AF_UNIX)\n"
        "s.bind('" +
        socketPath +
        "')\n"
        "s.listen(5)\n"
        "open('" +
        work / "ready" +
        "', 'w').close()\n"
        "while True:\n"
        "    c, _ = s.accept()\n"
        "    data = c.recv(4096)\n"
        "    open('" +
        heard +
        "', 'ab').write(data)\n"
        "    c.close()\n";
    pid_t other = 0;
    std::vector<std::string> args = {"python3", "-c", listener};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(::posix_spawnp(&other, "python3", nullptr, nullptr, argv.data(), environ), 0);
    for (int i = 0; i < 500 && !fs::exists(work / "ready"); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(office::OfficePipeAnswers(taken));

    Office office(Office::Options{{}, taken});
    office.MakePdf(Copy("SampleShow.ppt"), work / "out.pdf");
    EXPECT_EQ(Pages(work / "out.pdf"), 2);
    EXPECT_NE(PipeNameOf(office.Pid()), taken);
    EXPECT_EQ(Read(heard), "") << "nothing was sent to the other process";
    office.End();
    EXPECT_TRUE(office::OfficePipeAnswers(taken)) << "its pipe is as it was";
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ::unlink(socketPath.c_str());
}

TEST_F(OfficeTest, AStoppedJobEndsTheOfficeAndANewOneIsStartedForTheNext) {
    Office office;
    office.WaitUntilReady();
    const pid_t first = office.Pid();
    std::stop_source stop;
    std::string failure;
    std::thread job([&] {
        const platform::StopScope scope(stop.get_token());
        try {
            office.MakePdf(Copy("37625.ppt"), work / "out.pdf");
        } catch (const office::OfficeStopped& e) {
            failure = e.what();
        }
    });
    std::this_thread::sleep_for(300ms);
    const auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    job.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
    EXPECT_NE(failure.find("stopped"), std::string::npos) << failure;
    EXPECT_TRUE(GoneWithin(first, 2s));
    // A stop asked before the work starts nothing.
    {
        const platform::StopScope scope(stop.get_token());
        EXPECT_THROW(office.MakePdf(work / "37625.ppt", work / "never.pdf"), office::OfficeStopped);
    }
    office.WaitUntilReady();
    EXPECT_EQ(office.Starts(), 2);
    office.MakePdf(Copy("SampleShow.ppt"), work / "next.pdf");
    EXPECT_EQ(office.Starts(), 2) << "the next job found the new office running";
}

TEST_F(OfficeTest, TheOfficeEndsWithTheProgramThatStartedItEvenWhenThatIsKilled) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(TEVRANO_OFFICE_HOLDER), nullptr};
    pid_t holder = 0;
    ASSERT_EQ(::posix_spawn(&holder, TEVRANO_OFFICE_HOLDER, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    ASSERT_FALSE(line.empty()) << "the holder started no office";
    const pid_t office = std::stoi(line);
    ASSERT_TRUE(Alive(office));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(GoneWithin(office, 5s)) << "the office outlived its parent";
    // A killed owner cannot clean up: its private folder stays, with nothing running in it.
    std::error_code ec;
    fs::remove_all(tmp.path(), ec);
    fs::create_directories(tmp.path());
}

// LibreOffice once could not write into a folder whose path holds ";"; over its own API it
// can, so such a temporary root is used as it is.
TEST_F(OfficeTest, ATemporaryRootHoldingASemicolonServesAsAnyOther) {
    const std::string odd = tmp / "a;b";
    fs::create_directories(odd);
    ::setenv("TMPDIR", odd.c_str(), 1);
    const std::string scriptDir = work / "php";
    fs::create_directories(scriptDir);
    EXPECT_EQ(
        convert::ExportSlides(*office::OfficesOf({}), Copy("SampleShow.ppt"), scriptDir, 720, 540),
        2);
    EXPECT_TRUE(fs::exists(scriptDir + "/2.jpg"));
    EXPECT_FALSE(fs::is_empty(odd)) << "the shared office works under it";
    office::SharedOffice().End();
    EXPECT_TRUE(fs::is_empty(odd));
}

// The office reads "$" and "\\" in its paths as the start of its own variables and escapes, and
// aborted as it loaded a deck under such a root: its folder goes to /tmp then, and the export
// works as under any root; the office's own scratch files go into its folder.
TEST_F(OfficeTest, ATemporaryRootTheOfficeCannotWorkInSendsItsFolderToTmp) {
    for (const char* name : {"a$(b", "c\\d$e"}) {
        const std::string odd = tmp / name;
        fs::create_directories(odd);
        const test::ScopedEnv env("TMPDIR", odd);
        const std::string scriptDir = work / "php";
        fs::create_directories(scriptDir);
        EXPECT_EQ(convert::ExportSlides(*office::OfficesOf({}), Copy("SampleShow.ppt"), scriptDir,
                                        720, 540),
                  2)
            << name;
        EXPECT_TRUE(fs::exists(scriptDir + "/2.jpg")) << name;
        const std::vector<std::string> args = Arguments(office::SharedOffice().Pid());
        const std::string profile = "-env:UserInstallation=file:///tmp/tevrano-office-";
        EXPECT_TRUE(std::any_of(args.begin(), args.end(), [&](const std::string& a) {
            return a.rfind(profile, 0) == 0;
        })) << name;
        office::SharedOffice().End();
        EXPECT_TRUE(fs::is_empty(odd)) << name;
        fs::remove(work / "SampleShow.ppt");
    }
}

}  // namespace
}  // namespace tevrano
