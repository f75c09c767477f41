// The office: one LibreOffice, started headless with a private profile and pipe, reused for
// every presentation, restarted once when it dies or hangs, never outliving its owner; against
// the real LibreOffice and stand-ins for it (a program that never answers, a process that
// holds the pipe's name).
#include "office/DeckExport.h"
#include "office/OfficePool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "../support/TestProcess.h"
#include "convert/ConversionDriver.h"
#include "convert/SlideExport.h"
#include "office/PageRenderer.h"
#include "office/Presentation.h"
#include "office/SlidePictures.h"
#include "platform/Process.h"
#include "script/SlideshowTemplate.h"
#include "support/Text.h"

extern char** environ;

namespace tevrano {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Office;

// A fresh folder, removed with everything in it.
class Folder {
  public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "tevrano-office-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

std::string Fixture(const std::string& name) {
    return std::string(TEVRANO_FIXTURES) + "/" + name;
}

// The arguments of a running process, or none when it is gone (or a zombie).
std::vector<std::string> Arguments(pid_t pid) {
    const std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (stat.empty() || close == std::string::npos || stat.substr(close + 2, 1) == "Z")
        return {};
    std::vector<std::string> args;
    std::istringstream in(Read("/proc/" + std::to_string(pid) + "/cmdline"));
    for (std::string a; std::getline(in, a, '\0');)
        args.push_back(a);
    return args;
}

bool Alive(pid_t pid) {
    return pid > 0 && !Arguments(pid).empty();
}

// Running processes whose command line mentions `text`.
std::vector<pid_t> ProcessesMentioning(const std::string& text) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(name);
        for (const std::string& a : Arguments(pid)) {
            if (a.find(text) != std::string::npos) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

bool GoneWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Alive(pid) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    return !Alive(pid);
}

std::string PipeNameOf(pid_t pid) {
    return test::OfficePipeNameOf(Arguments(pid));
}

// A flat presentation of `count` slides, each saying its number.
void WriteFlatDeck(const std::string& path, int count) {
    std::string slides;
    for (int i = 1; i <= count; ++i) {
        slides += "<draw:page draw:name=\"s" + std::to_string(i) +
                  "\" draw:master-page-name=\"Default\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" "
                  "svg:width=\"20cm\" svg:height=\"3cm\"><draw:text-box><text:p>Slide " +
                  std::to_string(i) + "</text:p></draw:text-box></draw:frame></draw:page>";
    }
    Write(path,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
          "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
          "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\" "
          "office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
          "<office:master-styles><style:master-page style:name=\"Default\"/></office:master-styles>"
          "<office:body><office:presentation>" +
              slides + "</office:presentation></office:body></office:document>\n");
}

int Pages(const std::string& pdf) {
    return platform::PageRenderer(pdf).PageCount();
}

// A flat OpenDocument presentation (one XML file, which LibreOffice opens as it opens an .odp)
// whose slides hold the shapes in `pages`, one markup a slide; text spans may take the styles
// "symbol", "wingdings" and "webdings", whose fonts they are.
std::string FlatPresentation(const std::vector<std::string>& pages) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
        "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
        "<office:font-face-decls>";
    for (const char* font : {"Symbol", "Wingdings", "Webdings"}) {
        xml += "<style:font-face style:name=\"" + std::string(font) + "\" svg:font-family=\"" +
               font + "\" style:font-charset=\"x-symbol\"/>";
    }
    xml += "</office:font-face-decls><office:automatic-styles>";
    for (const char* font : {"Symbol", "Wingdings", "Webdings"}) {
        xml += "<style:style style:name=\"" + support::AsciiLower(font) +
               "\" style:family=\"text\"><style:text-properties style:font-name=\"" + font +
               "\"/></style:style>";
    }
    xml +=
        "</office:automatic-styles><office:master-styles><style:master-page "
        "style:name=\"Default\"/></office:master-styles><office:body><office:presentation>";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        xml += "<draw:page draw:name=\"s" + std::to_string(i + 1) +
               "\" draw:master-page-name=\"Default\">" + pages[i] + "</draw:page>";
    }
    return xml + "</office:presentation></office:body></office:document>\n";
}

// A frame of a slide holding the paragraphs `paragraphs` (markup), of the presentation class
// `kind` ("title", "outline"), or a plain text box when `kind` is empty.
std::string TextFrame(const std::string& kind, const std::string& paragraphs, int y = 2) {
    // The office takes a frame with a class and a presentation style for a placeholder.
    return "<draw:frame " +
           (kind.empty() ? ""
                         : "presentation:style-name=\"pr\" draw:layer=\"layout\" "
                           "presentation:class=\"" +
                               kind + "\" ") +
           "svg:x=\"2cm\" svg:y=\"" + std::to_string(y) +
           "cm\" svg:width=\"20cm\" svg:height=\"3cm\"><draw:text-box>" + paragraphs +
           "</draw:text-box></draw:frame>";
}

class OfficeTest : public ::testing::Test {
  protected:
    Folder tmp;  // the office's private folder goes here
    Folder work;
    std::string oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    std::chrono::milliseconds oldLimit = platform::OfficeTimeLimit();

    void SetUp() override { ::setenv("TMPDIR", tmp.path().c_str(), 1); }
    void TearDown() override {
        platform::SetOfficeTimeLimit(oldLimit);
        if (oldTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", oldTmp.c_str(), 1);
        EXPECT_EQ(ProcessesMentioning(tmp.path()), std::vector<pid_t>{}) << "an office is left";
    }
    // A private copy of a fixture, as an opened presentation hands it over.
    std::string Copy(const std::string& fixture) {
        const std::string copy = work / fixture;
        fs::copy_file(Fixture(fixture), copy);
        return copy;
    }
    // Runs `job` while MakePdf works on `presentation`, once `due` holds (it is asked every
    // 5 ms); returns what MakePdf threw, or empty text.
    std::string MakePdfWhile(Office& office, const std::string& presentation,
                             const std::function<bool()>& due, const std::function<void()>& job) {
        std::atomic<bool> done{false};
        std::thread side([&] {
            while (!done && !due())
                std::this_thread::sleep_for(5ms);
            if (!done)
                job();
        });
        std::string failure;
        try {
            office.MakePdf(presentation, work / "out.pdf");
        } catch (const std::exception& e) {
            failure = e.what();
        }
        done = true;
        side.join();
        return failure;
    }
    std::string MakePdfWhile(Office& office, const std::string& presentation,
                             std::chrono::milliseconds after, const std::function<void()>& job) {
        const auto at = std::chrono::steady_clock::now() + after;
        return MakePdfWhile(
            office, presentation, [at] { return std::chrono::steady_clock::now() >= at; }, job);
    }
};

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
    ASSERT_EQ(::stat(platform::OfficePipeSocket(pipe).c_str(), &socketFacts), 0);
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
    EXPECT_FALSE(fs::exists(fs::symlink_status(platform::OfficePipeSocket(pipe))));
}

// A new profile knows the office's version, so the office skips its self-tests of a new
// version (over a second at each start); the extension state that a first start sets up is
// kept, so that later profiles need no second start.
TEST_F(OfficeTest, NewProfilesSkipTheSelfTestsAndTheSecondStartOfAFirstRun) {
    const std::string program = platform::OfficeProgramFor(platform::FindOnPath("soffice"));
    const std::string extensions = work / "extensions";
    bool restarted[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::string profile = tmp / ("profile-" + std::to_string(i));
        platform::OfficeProcess office(program, profile, platform::FreshOfficePipeName(),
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
        } catch (const platform::DocumentRefused& e) {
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
        EXPECT_FALSE(fs::exists(fs::symlink_status(platform::OfficePipeSocket(firstPipe))))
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
    platform::SetOfficeTimeLimit(8s);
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
    } catch (const platform::OfficeLost& e) {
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
    platform::SetOfficeTimeLimit(1500ms);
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
        } catch (const platform::OfficeLost& e) {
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
    platform::SetOfficeTimeLimit(oldLimit);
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
    } catch (const platform::OfficeLost& e) {
        EXPECT_NE(std::string(e.what()).find("exit status 3"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("the office cannot start here"), std::string::npos)
            << e.what();
    }
}

TEST_F(OfficeTest, APipeNameTakenByAnotherProcessIsLeftToIt) {
    // Another process listens under the name the office would get, and notes every byte it
    // is sent.
    const std::string taken = "tevrano-taken-" + std::to_string(::getpid());
    const std::string socketPath = platform::OfficePipeSocket(taken);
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
    ASSERT_TRUE(platform::OfficePipeAnswers(taken));

    Office office(Office::Options{{}, taken});
    office.MakePdf(Copy("SampleShow.ppt"), work / "out.pdf");
    EXPECT_EQ(Pages(work / "out.pdf"), 2);
    EXPECT_NE(PipeNameOf(office.Pid()), taken);
    EXPECT_EQ(Read(heard), "") << "nothing was sent to the other process";
    office.End();
    EXPECT_TRUE(platform::OfficePipeAnswers(taken)) << "its pipe is as it was";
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
        } catch (const platform::OfficeStopped& e) {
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
        EXPECT_THROW(office.MakePdf(work / "37625.ppt", work / "never.pdf"),
                     platform::OfficeStopped);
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
    EXPECT_EQ(ExportSlides(*platform::OfficesOf({}), Copy("SampleShow.ppt"), scriptDir, 720, 540),
              2);
    EXPECT_TRUE(fs::exists(scriptDir + "/2.jpg"));
    EXPECT_FALSE(fs::is_empty(odd)) << "the shared office works under it";
    platform::SharedOffice().End();
    EXPECT_TRUE(fs::is_empty(odd));
}

// The video's chapters: a slide's title is the text of its title placeholder as the office
// reads it; a slide without one is titled by its first line of text, one without text "Slide
// N". The outline of the office's PDF named a slide without a title placeholder by the slide's
// own name ("PowerPoint Presentation"), or "Slide N".
TEST_F(OfficeTest, SlidesAreTitledByTheirTitlesOrSlideN) {
    const std::string scriptDir = work / "php";
    fs::create_directories(scriptDir);
    struct Case {
        const char* deck;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"SampleShow.ppt", {"Title of the first slide", "This is the second slide"}},
        {"42474-1.ppt", {"Slide 1", "Slide 2"}},
        {"WithMaster.ppt", {"First page title", "2nd page subtitle"}},
        {"60003.ppt",
         {"СЪТРУДНИЧЕСТВО В ЮГОИЗТОЧНА ЕВРОПА", "Фондация Евро – Перспективи (ФЕП) е",
          "Основна цел на проекта:",
          "Методологичен подход & Инструменти Анализи – национални изследвания, идентифициране "
          "на “добри практи…",
          "ИНСТРУМЕНТИ & ФОНД ИНСТРУМЕНТИ – Разработване на финансови инструменти в подкрепа на "
          "иновативни прак…",
          "АГЕНЦИЯТА Създаване на Агенция за Иновации и Финансиране – концепция и приложението "
          "й, програми и ин…"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> titles;
        ExportSlides(*platform::OfficesOf({}), Copy(c.deck), scriptDir, 72, 54, {}, &titles);
        EXPECT_EQ(titles, c.titles) << c.deck;
    }
    platform::SharedOffice().End();
}

// Titles as the slides show them, in the formats that LibreOffice writes: characters beyond
// the Basic Multilingual Plane (which the PDF's outline lost), markup characters, line
// breaks and right-to-left text as written, the symbol fonts' characters as what they show.
TEST_F(OfficeTest, TitlesReadThroughTheOfficeAreShownAsWrittenInEveryFormat) {
    const std::vector<std::string> slides = {
        TextFrame("title", "<text:p>\xF0\x9F\x98\x80 emoji</text:p>") +
            TextFrame("outline", "<text:p>Body of the first slide</text:p>", 6),
        // The title placeholder names the slide wherever it lies among the shapes.
        TextFrame("outline", "<text:p>Points</text:p>", 6) +
            TextFrame("title",
                      "<text:p>A &lt;&amp;--&gt; b<text:line-break/>"
                      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D</text:p><text:p>third</text:p>"),
        TextFrame(
            "", "<text:p> </text:p><text:p>First line of the body</text:p><text:p>second</text:p>"),
        "<draw:rect svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"5cm\" svg:height=\"5cm\"/>",
        TextFrame("title",
                  "<text:p>Area <text:span text:style-name=\"symbol\">\xEF\x81\xB0</text:span>r "
                  "<text:span text:style-name=\"wingdings\">\xEF\x83\xBC\xEF\x81\x9E</text:span>"
                  "<text:span text:style-name=\"webdings\">\xEF\x80\xA1</text:span></text:p>"),
        // An empty placeholder shows only its prompt.
        "<draw:frame presentation:style-name=\"pr\" draw:layer=\"layout\" "
        "presentation:class=\"title\" "
        "presentation:placeholder=\"true\" "
        "svg:x=\"2cm\" svg:y=\"1cm\" svg:width=\"20cm\" svg:height=\"3cm\"><draw:text-box/>"
        "</draw:frame>" +
            TextFrame("", "<text:p>Only a text box</text:p>", 6),
    };
    const std::vector<std::string> expected = {
        "\xF0\x9F\x98\x80 emoji",
        "A <&--> b \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D third",
        "First line of the body",
        "Slide 4",
        "Area \xCF\x80r \xE2\x9C\x93",  // π and the tick; Wingdings' 0x5E and Webdings go
        "Only a text box",
    };
    const std::string flat = work / "titles.fodp";
    Write(flat, FlatPresentation(slides));
    std::vector<std::string> decks = {flat};
    for (const char* format : {"odp", "pptx", "ppt"}) {
        const std::string deck = test::SavedByLibreOffice(
            flat, format, work / format, tmp / "convert-profile", work / "soffice.log");
        ASSERT_FALSE(deck.empty()) << Read(work / "soffice.log");
        decks.push_back(deck);
    }
    fs::remove_all(tmp / "convert-profile");
    const std::string scriptDir = work / "php";
    fs::create_directories(scriptDir);
    for (const std::string& deck : decks) {
        std::vector<std::string> titles;
        ExportSlides(*platform::OfficesOf({}), deck, scriptDir, 72, 54, {}, &titles);
        std::vector<std::string> wanted = expected;
        // LibreOffice writes into a .ppt only the placeholders of a layout that it knows, and
        // the second slide's title lies below another shape: it is a plain shape there.
        if (deck.substr(deck.size() - 4) == ".ppt")
            wanted[1] = "Points";
        EXPECT_EQ(titles, wanted) << deck;
    }
    platform::SharedOffice().End();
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
        EXPECT_EQ(
            ExportSlides(*platform::OfficesOf({}), Copy("SampleShow.ppt"), scriptDir, 720, 540), 2)
            << name;
        EXPECT_TRUE(fs::exists(scriptDir + "/2.jpg")) << name;
        const std::vector<std::string> args = Arguments(platform::SharedOffice().Pid());
        const std::string profile = "-env:UserInstallation=file:///tmp/tevrano-office-";
        EXPECT_TRUE(std::any_of(args.begin(), args.end(), [&](const std::string& a) {
            return a.rfind(profile, 0) == 0;
        })) << name;
        platform::SharedOffice().End();
        EXPECT_TRUE(fs::is_empty(odd)) << name;
        fs::remove(work / "SampleShow.ppt");
    }
}

// The host of a conversion in a test: what the driver says is kept.
class QuietHost : public convert::ConversionHost {
  public:
    void ShowMessage(const std::string& text, const std::string& cause) override {
        messages.push_back(text);
        causes.push_back(cause);
    }
    void SetBusy(bool) override {}
    void SetStageCaption(const std::string& caption) override { captions.push_back(caption); }
    void EnableResultCommands() override {}
    std::vector<std::string> messages;
    std::vector<std::string> causes;
    std::vector<std::string> captions;
};

// A conversion of `presentation` into `output`.
convert::ConversionRequest RequestOf(const std::string& presentation, const std::string& output) {
    convert::ConversionRequest request;
    request.presentation = presentation;
    request.outputFolder = output;
    return request;
}

// The wizard starts the office as its window is shown; its conversions, the second as the
// first, find it running and start none.
TEST_F(OfficeTest, ConversionsFindTheOfficeRunningAndStartNone) {
    Office& office = platform::SharedOffice();
    office.StartInBackground();
    office.WaitUntilReady();
    const pid_t pid = office.Pid();
    convert::ConversionSettings settings;
    settings.folders.programFolder = TEVRANO_BIN;
    settings.folders.scriptDir = work / "php";
    settings.folders.configFolder = work / "config";
    fs::create_directories(settings.folders.configFolder);
    settings.scriptTemplate = script::SlideshowTemplate();
    for (const char* deck : {"SampleShow.ppt", "WithMaster.ppt"}) {
        const std::string out = work / deck + ".out";
        fs::create_directories(out);
        QuietHost host;
        EXPECT_TRUE(
            convert::RunConversion(RequestOf(Fixture(deck), out), host, settings).Completed())
            << deck;
        EXPECT_TRUE(fs::exists(out + "/output.swf")) << deck;
    }
    EXPECT_EQ(office.Starts(), 1);
    EXPECT_EQ(office.Pid(), pid);
    office.End();
}

// LibreOffice always gives a deck one slide at least, so an office that writes a PDF without
// pages stands in for it; the rest of the conversion is the real one.
TEST_F(OfficeTest, APresentationWithoutSlidesIsABuildFailureAndThePageIsStillWritten) {
    class PagelessOffice : public platform::PdfMaker {
      public:
        void MakePdf(const std::string&, const std::string& pdf) override {
            Write(pdf,
                  "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                  "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
                  "trailer\n<< /Root 1 0 R >>\n%%EOF\n");
        }
    };
    const auto pageless = std::make_shared<PagelessOffice>();
    const std::string out = work / "out";
    fs::create_directories(out);
    Write(out + "/output.swf", "an older movie that must survive");
    convert::ConversionSettings settings;
    settings.folders.programFolder = TEVRANO_BIN;
    settings.folders.scriptDir = work / "php";
    settings.folders.configFolder = work / "config";
    fs::create_directories(settings.folders.configFolder);
    settings.scriptTemplate = script::SlideshowTemplate();
    settings.offices.offices = platform::WholeDeckExporter(pageless);
    QuietHost host;
    const convert::ConversionOutcome outcome =
        convert::RunConversion(RequestOf(Fixture("SampleShow.ppt"), out), host, settings);
    EXPECT_FALSE(outcome.Completed());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              convert::BuildFailedMessage("The presentation has no slides (slide count 0)"));
    EXPECT_FALSE(fs::exists(settings.folders.scriptDir + "/output.php")) << "no script";
    EXPECT_EQ(Read(out + "/output.swf"), "an older movie that must survive");
    EXPECT_TRUE(fs::exists(out + "/SampleShow.htm"));
    EXPECT_TRUE(host.captions.empty());
}

// The pool: several offices, a long deck written in ranges by those that nobody uses at the
// time, and the faults of one office or all of them while they write.
class OfficePoolTest : public OfficeTest {
  protected:
    // Exports every slide of `deck` into `folder` ("1.jpg", ...) through `exporter`; returns
    // the slides in the order the export reported them, or throws what the export threw. With
    // `titles`, the slides' titles go there.
    std::vector<int> ExportWith(std::shared_ptr<platform::DeckExporter> exporter,
                                const std::string& deck, const std::string& folder,
                                std::vector<std::string>* titles = nullptr) {
        fs::create_directories(folder);
        std::vector<int> reported;
        ExportSlides(
            *exporter, deck, folder, 720, 540,
            [&](const convert::ConversionProgress& p) {
                if (p.phase == convert::ConversionPhase::Exporting)
                    reported.push_back(p.slide);
            },
            titles);
        return reported;
    }
    // The pictures as one office alone makes them of `deck`.
    std::vector<std::string> OneOfficesPictures(const std::string& deck) {
        auto office = std::make_shared<Office>();
        const std::string folder = work / "one-office";
        const std::size_t count =
            ExportWith(platform::WholeDeckExporter(office), deck, folder).size();
        office->End();
        return Pictures(folder, count);
    }
    static std::vector<std::string> Pictures(const std::string& folder, std::size_t count) {
        std::vector<std::string> pictures;
        for (std::size_t i = 1; i <= count; ++i)
            pictures.push_back(Read(folder + "/" + std::to_string(i) + ".jpg"));
        return pictures;
    }
    static std::vector<int> UpTo(int count) {
        std::vector<int> all;
        for (int i = 1; i <= count; ++i)
            all.push_back(i);
        return all;
    }
};

// The ranges that the offices write, as they are written; an office's first range waits until
// another office has written one (at most a minute), so that one office alone cannot write the
// whole deck however fast it loads.
class RangeLog {
  public:
    platform::RangeObserver Observer() {
        return [this](const platform::RangeWritten& range) {
            std::unique_lock lock(mutex_);
            ranges_.push_back(range);
            changed_.notify_all();
            const bool first = std::count_if(ranges_.begin(), ranges_.end(), [&](const auto& r) {
                                   return r.office == range.office;
                               }) == 1;
            if (first && !range.range.whole) {
                changed_.wait_for(lock, std::chrono::minutes(1), [&] {
                    return std::any_of(ranges_.begin(), ranges_.end(),
                                       [&](const auto& r) { return r.office != range.office; });
                });
            }
        };
    }
    std::vector<platform::RangeWritten> Ranges() {
        std::lock_guard lock(mutex_);
        return ranges_;
    }
    std::set<int> Offices() {
        std::set<int> offices;
        for (const auto& r : Ranges())
            offices.insert(r.office);
        return offices;
    }
    // The slides written, each once and all of them.
    std::vector<int> Slides() {
        std::vector<int> slides;
        for (const auto& r : Ranges()) {
            for (int i = r.range.first; i <= r.range.last; ++i)
                slides.push_back(i);
        }
        std::sort(slides.begin(), slides.end());
        return slides;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<platform::RangeWritten> ranges_;
};

// A long deck is written by several offices at once, the ones that were not running started
// for it, as the wizard does with its pool; its pictures are those of one office alone, in
// order. A short deck is one PDF of one office and starts no other.
TEST_F(OfficePoolTest, ALongDeckIsWrittenBySeveralOfficesAndItsPicturesAreThoseOfOneOffice) {
    const std::string deck = Copy("37625.ppt");
    const std::vector<std::string> expected = OneOfficesPictures(deck);
    ASSERT_EQ(expected.size(), 29u);

    platform::OfficePool pool(3);
    pool.First().StartInBackground();
    RangeLog shortLog;
    const std::string shortDeck = Copy("60003.ppt");
    EXPECT_EQ(ExportWith(
                  std::make_shared<platform::PoolExporter>(pool, pool.First(), shortLog.Observer()),
                  shortDeck, work / "short"),
              UpTo(6));
    ASSERT_EQ(shortLog.Ranges().size(), 1u);
    EXPECT_TRUE(shortLog.Ranges()[0].range.whole) << "a short deck is one PDF, as ever";
    EXPECT_FALSE(pool.Number(2).Started()) << "a short deck starts no other office";

    RangeLog log;
    EXPECT_EQ(
        ExportWith(std::make_shared<platform::PoolExporter>(pool, pool.First(), log.Observer()),
                   deck, work / "pool"),
        UpTo(29))
        << "the progress counts the slides in order";
    EXPECT_EQ(Pictures(work / "pool", 29), expected);
    EXPECT_GE(log.Offices().size(), 2u) << "several offices wrote the deck";
    EXPECT_EQ(log.Slides(), UpTo(29)) << "every slide once";
    for (const auto& r : log.Ranges())
        EXPECT_FALSE(r.range.whole);
    EXPECT_TRUE(pool.Number(2).Started() && pool.Number(3).Started())
        << "a long deck starts the offices that do not run";
    pool.End();
}

// A long deck written in ranges by several offices: every slide is titled by its own title,
// whichever office wrote its page.
TEST_F(OfficePoolTest, EverySlideOfALongDeckHasItsTitleWhicheverOfficeWroteIt) {
    std::vector<std::string> slides;
    std::vector<std::string> expected;
    for (int i = 1; i <= 40; ++i) {
        const std::string title = "Part " + std::to_string(i) + " \xF0\x9F\x8E\x89";
        slides.push_back(
            TextFrame("title", "<text:p>" + title + "</text:p>") +
            TextFrame("outline", "<text:p>Body " + std::to_string(i) + "</text:p>", 6));
        expected.push_back(title);
    }
    const std::string deck = work / "long.fodp";
    Write(deck, FlatPresentation(slides));
    platform::OfficePool pool(3);
    pool.StartAll();
    RangeLog log;
    std::vector<std::string> titles;
    EXPECT_EQ(
        ExportWith(std::make_shared<platform::PoolExporter>(pool, pool.First(), log.Observer()),
                   deck, work / "long", &titles),
        UpTo(40));
    EXPECT_GE(log.Offices().size(), 2u) << "written in ranges by several offices";
    EXPECT_EQ(titles, expected);
    pool.End();
}

// A batch worker lends its office, between its decks, to a long deck that another worker's
// office writes alone, in halves: the second half is written by the lent office.
TEST_F(OfficePoolTest, AnOfficeLentBetweenDecksWritesAPartOfAnotherWorkersLongDeck) {
    const std::string deck = work / "hundred.fodp";
    WriteFlatDeck(deck, 100);
    platform::OfficePool pool(2);
    pool.StartAll();
    const platform::OfficePool::Lease own = pool.Take();
    const platform::OfficePool::Lease other = pool.Take();  // another worker's, busy
    ASSERT_NE(own.number(), other.number());
    RangeLog log;  // the own office's first half waits until another office writes one
    std::atomic<bool> exported{false};
    // The other worker ends its deck a moment later and lends its office.
    std::thread worker([&] {
        while (!exported && log.Ranges().empty())
            std::this_thread::sleep_for(5ms);
        pool.LendToLongDecks(other);
    });
    EXPECT_EQ(
        ExportWith(std::make_shared<platform::PoolExporter>(pool, own.office(), log.Observer()),
                   deck, work / "lent"),
        UpTo(100));
    exported = true;
    worker.join();
    EXPECT_EQ(log.Slides(), UpTo(100));
    EXPECT_EQ(log.Offices(), (std::set<int>{own.number(), other.number()}))
        << "the lent office wrote a part";
    pool.End();
}

// One office of the pool killed as it writes a range: the range is written again, the deck
// converts with the pictures of one office, and the killed office is started again.
TEST_F(OfficePoolTest, AnOfficeKilledInTheMiddleOfARangeHasTheRangeWrittenAgain) {
    const std::string deck = Copy("37625.ppt");
    const std::vector<std::string> expected = OneOfficesPictures(deck);
    platform::OfficePool pool(2);
    pool.StartAll();
    pool.First().WaitUntilReady();
    pool.Number(2).WaitUntilReady();
    std::atomic<bool> done{false};
    std::atomic<int> killed{0};
    std::atomic<pid_t> killedPid{-1};
    // A range is being written while its PDF's lock file is there, in its office's folder.
    std::thread killer([&] {
        while (!done && killed == 0) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(tmp.path(), ec), end; !ec && it != end;
                 it.increment(ec)) {
                const std::string name = it->path().filename();
                const std::string folder = it->path().parent_path().filename();
                if (name.rfind(".~lock.slides-", 0) == 0 && folder.rfind("office-", 0) == 0) {
                    const int number = std::stoi(folder.substr(7));
                    killedPid = pool.Number(number).Pid();
                    ::kill(killedPid, SIGKILL);
                    killed = number;
                    break;
                }
            }
            std::this_thread::sleep_for(2ms);
        }
    });
    RangeLog log;
    std::vector<int> reported;
    try {
        reported =
            ExportWith(std::make_shared<platform::PoolExporter>(pool, pool.First(), log.Observer()),
                       deck, work / "pool");
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    done = true;
    killer.join();
    ASSERT_NE(killed.load(), 0) << "no range was seen being written";
    EXPECT_EQ(reported, UpTo(29));
    EXPECT_EQ(Pictures(work / "pool", 29), expected);
    EXPECT_EQ(log.Slides(), UpTo(29)) << "the killed range was written again, once";
    EXPECT_FALSE(Alive(killedPid));
    EXPECT_EQ(pool.Number(killed).Starts(), 2) << "the killed office was started again";
    pool.End();
}

// Every office of the pool hangs: each is ended at the limit and tried once more, the deck
// fails with the limit in its message, and the next deck finds new offices and converts.
TEST_F(OfficePoolTest, EveryOfficeHangingFailsTheDeckAtTheLimitAndTheNextDeckConverts) {
    platform::SetOfficeTimeLimit(5s);
    platform::OfficePool pool(2);
    pool.StartAll();
    pool.First().WaitUntilReady();
    pool.Number(2).WaitUntilReady();
    std::atomic<bool> freezing{true};
    std::thread freezer([&] {
        while (freezing) {
            for (int n = 1; n <= 2; ++n) {
                if (pool.Number(n).Pid() > 0)
                    ::kill(pool.Number(n).Pid(), SIGSTOP);
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    try {
        ExportWith(std::make_shared<platform::PoolExporter>(pool, pool.First()), Copy("37625.ppt"),
                   work / "hung");
        ADD_FAILURE() << "frozen offices made a deck";
    } catch (const platform::OfficeLost& e) {
        EXPECT_NE(std::string(e.what()).find("within 5 seconds"), std::string::npos) << e.what();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    freezing = false;
    freezer.join();
    EXPECT_GE(took, 5s);
    EXPECT_LT(took, 40s) << "twice the limit and the starts, not more";
    EXPECT_EQ(pool.First().Starts(), 2) << "one office for the first try, one for the second";
    EXPECT_EQ(ExportWith(std::make_shared<platform::PoolExporter>(pool, pool.First()),
                         Copy("SampleShow.ppt"), work / "next"),
              UpTo(2));
    EXPECT_EQ(pool.First().Starts(), 3);
    pool.End();
}

// A stop of the job ends every office at work on its deck at once; new ones are started for
// the next.
TEST_F(OfficePoolTest, AStopEndsEveryOfficeAtWorkOnTheDeck) {
    platform::OfficePool pool(2);
    pool.StartAll();
    pool.First().WaitUntilReady();
    pool.Number(2).WaitUntilReady();
    const pid_t pids[] = {pool.First().Pid(), pool.Number(2).Pid()};
    std::stop_source stop;
    const auto asked = std::make_shared<std::atomic<bool>>(false);
    // Stopped as the first range is written, while the other office writes its own.
    auto exporter = std::make_shared<platform::PoolExporter>(
        pool, pool.First(), [stop, asked](const platform::RangeWritten&) mutable {
            if (!asked->exchange(true))
                stop.request_stop();
        });
    std::string failure;
    std::chrono::steady_clock::time_point stopped;
    {
        const platform::StopScope scope(stop.get_token());
        try {
            ExportWith(exporter, Copy("37625.ppt"), work / "stopped");
            ADD_FAILURE() << "a stopped export went on";
        } catch (const std::exception& e) {
            failure = e.what();
        }
        stopped = std::chrono::steady_clock::now();
    }
    EXPECT_TRUE(asked->load());
    EXPECT_NE(failure.find("stopped"), std::string::npos) << failure;
    for (pid_t pid : pids)
        EXPECT_TRUE(GoneWithin(pid, 3s)) << pid;
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
    EXPECT_EQ(ExportWith(std::make_shared<platform::PoolExporter>(pool, pool.First()),
                         Copy("SampleShow.ppt"), work / "next"),
              UpTo(2));
    pool.End();
}

// The pool's life, over and over in one process: four offices started and ended, idle (one of
// them frozen), while they start, and with a long deck in the middle of its export. With
// -DTEVRANO_HEAVY_TESTS=ON many more rounds.
#ifdef TEVRANO_HEAVY_TESTS
constexpr int kRounds = 30;
#else
constexpr int kRounds = 4;
#endif

class OfficePoolLifeTest : public OfficePoolTest {
  protected:
    static std::vector<pid_t> WaitForAll(platform::OfficePool& pool) {
        std::vector<pid_t> pids;
        for (int n = 1; n <= pool.Size(); ++n) {
            pool.Number(n).WaitUntilReady();
            pids.push_back(pool.Number(n).Pid());
        }
        return pids;
    }
    static void ExpectEnded(platform::OfficePool& pool, const std::vector<pid_t>& pids, int round) {
        for (pid_t pid : pids)
            EXPECT_FALSE(Alive(pid)) << "round " << round << ": " << pid;
        for (int n = 1; n <= pool.Size(); ++n)
            EXPECT_EQ(pool.Number(n).Pid(), -1) << "round " << round;
    }
};

TEST_F(OfficePoolLifeTest, FourOfficesStartAndEndOverAndOverIdleOrWhileTheyStart) {
    for (int round = 0; round < kRounds; ++round) {
        platform::OfficePool pool(4);
        pool.StartAll();
        std::vector<pid_t> pids;
        if (round % 2 == 0)
            pids = WaitForAll(pool);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(40 * round));  // mid-start
        if (round % 4 == 2)
            ::kill(pids[1], SIGSTOP);  // one that no longer answers holds up nothing
        const auto ending = std::chrono::steady_clock::now();
        pool.End();
        EXPECT_LT(std::chrono::steady_clock::now() - ending, 10s) << "round " << round;
        ExpectEnded(pool, pids, round);
    }
}

TEST_F(OfficePoolLifeTest, FourOfficesEndInTheMiddleOfALongDeckOverAndOver) {
    const std::string deck = work / "long.fodp";
    WriteFlatDeck(deck, 105);
    for (int round = 0; round < kRounds; ++round) {
        platform::OfficePool pool(4);
        pool.StartAll();
        const std::vector<pid_t> pids = WaitForAll(pool);
        platform::PoolExporter exporter(pool, pool.First());
        const std::string folder = work / ("round-" + std::to_string(round));
        fs::create_directories(folder);
        // Export returns once the first range is written: the others are being written.
        const std::shared_ptr<platform::DeckPdfs> pdfs = exporter.Export(deck, folder);
        ASSERT_EQ(pdfs->SlideCount(), 105);
        const auto ending = std::chrono::steady_clock::now();
        pool.End();
        EXPECT_LT(std::chrono::steady_clock::now() - ending, 10s) << "round " << round;
        ExpectEnded(pool, pids, round);
        // The deck learns of the end at once: its last slide is there, or it failed.
        std::stop_source late;
        std::jthread timer([&late](std::stop_token done) {
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            cv.wait_for(lock, done, 30s, [] { return false; });
            if (!done.stop_requested())
                late.request_stop();
        });
        try {
            pdfs->Page(105, late.get_token());
        } catch (const platform::OfficeLost& e) {
            EXPECT_EQ(std::string(e.what()).find("no picture is wanted"), std::string::npos)
                << "round " << round << ": the deck waited after the end";
        }
    }
}

// Every office killed, 50 ms apart, as a long deck is written: the deck converts all the same
// or fails with its cause, within twice the time limit, never waiting for a range that no office
// writes any more.
TEST_F(OfficePoolLifeTest, EveryOfficeKilledInTheMiddleOfALongDeckNeverLeavesItWaiting) {
    platform::SetOfficeTimeLimit(10s);
    const std::string deck = work / "long.fodp";
    WriteFlatDeck(deck, 105);
    for (int round = 0; round < std::max(kRounds / 3, 1); ++round) {
        platform::OfficePool pool(4);
        pool.StartAll();
        WaitForAll(pool);
        std::atomic<bool> started{false};
        std::thread killer;
        auto exporter = std::make_shared<platform::PoolExporter>(
            pool, pool.First(), [&](const platform::RangeWritten&) {
                if (started.exchange(true))
                    return;
                killer = std::thread([&pool] {
                    for (int n = 1; n <= 4; ++n) {
                        if (const pid_t pid = pool.Number(n).Pid(); pid > 0)
                            ::kill(pid, SIGKILL);
                        std::this_thread::sleep_for(50ms);
                    }
                });
            });
        const auto start = std::chrono::steady_clock::now();
        std::string failure;
        try {
            const std::vector<int> slides =
                ExportWith(exporter, deck, work / ("round-" + std::to_string(round)));
            EXPECT_EQ(slides, UpTo(105)) << "round " << round;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        const auto took = std::chrono::steady_clock::now() - start;
        if (killer.joinable())
            killer.join();
        EXPECT_TRUE(started) << "round " << round;
        EXPECT_LT(took, 25s) << "round " << round << ": " << failure;
        if (!failure.empty()) {
            EXPECT_NE(failure.find("LibreOffice"), std::string::npos) << failure;
        }
        pool.End();
    }
}

// A job of the pool that ends while a long deck wants help starts the next job from its own
// thread, which is still running: the ended threads are joined then, but never that one.
TEST_F(OfficePoolLifeTest, AJobThatEndsIntoTheNextNeverJoinsItsOwnThread) {
    struct Wanting : platform::HelpWanted {
        std::atomic<int> left{100};
        std::atomic<int> helped{0};
        bool WantsHelp() override { return left.load() > 0; }
        void Help(Office&, int) override {
            --left;
            ++helped;
        }
    };
    platform::OfficePool pool(2);  // its offices never start: the jobs do not use them
    const auto wanted = std::make_shared<Wanting>();
    pool.AskForHelp(wanted);
    pool.Run(pool.First(), [] {});
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (wanted->helped < 100 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(wanted->helped.load(), 100);
    pool.End();
}

// No thread can start (a stack that no address space holds, as when memory runs out): every
// start of a thread for the offices and the pictures fails as an ordinary error that says so,
// and once threads start again the same offices work.
class NoThreadStarts {
  public:
    NoThreadStarts() {
        ::pthread_getattr_default_np(&old_);
        pthread_attr_t huge;
        ::pthread_attr_init(&huge);
        ::pthread_attr_setstacksize(&huge, std::size_t{1} << 47);
        ::pthread_setattr_default_np(&huge);
        ::pthread_attr_destroy(&huge);
    }
    ~NoThreadStarts() {
        ::pthread_setattr_default_np(&old_);
        ::pthread_attr_destroy(&old_);
    }
    NoThreadStarts(const NoThreadStarts&) = delete;
    NoThreadStarts& operator=(const NoThreadStarts&) = delete;

  private:
    pthread_attr_t old_;
};

TEST_F(OfficePoolLifeTest, AThreadThatCannotStartIsAnOrdinaryErrorThatSaysWhy) {
    const auto saysWhy = [](const std::string& what) {
        return what.find("Cannot start a thread") != std::string::npos &&
               what.find(std::generic_category().message(EAGAIN)) != std::string::npos;
    };
    Office office;
    platform::OfficePool pool(2);
    const std::string pdf = work / "deck.pdf";
    {
        const NoThreadStarts none;
        try {
            office.MakePdf(Copy("SampleShow.ppt"), pdf);
            ADD_FAILURE() << "an office worked without threads";
        } catch (const platform::OfficeLost& e) {
            EXPECT_TRUE(saysWhy(e.what())) << e.what();
        }
        try {
            pool.Run(pool.First(), [] {});
            ADD_FAILURE() << "a job ran without a thread";
        } catch (const platform::OfficeLost& e) {
            EXPECT_TRUE(saysWhy(e.what())) << e.what();
        }
        EXPECT_EQ(pool.Recruit([](Office&, int) {}, false), 0);
        struct Wanting : platform::HelpWanted {
            bool WantsHelp() override { return true; }
            void Help(Office&, int) override {}
        };
        const auto wanted = std::make_shared<Wanting>();
        pool.AskForHelp(wanted);
        { const platform::OfficePool::Lease lease = pool.Take(); }  // given back: no help starts
        pool.StartAll();                                            // nothing starts, nothing fails
    }
    office.MakePdf(work / "SampleShow.ppt", pdf);
    EXPECT_EQ(Pages(pdf), 2);
    {
        const NoThreadStarts none;
        try {
            platform::SlidePictures pictures(pdf, 2, 72, 54, 2);
            ADD_FAILURE() << "pictures were drawn without threads";
        } catch (const platform::PictureError& e) {
            EXPECT_TRUE(saysWhy(e.what())) << e.what();
        }
    }
    platform::SlidePictures pictures(pdf, 2, 72, 54, 2);
    EXPECT_FALSE(pictures.Take(2).empty());
    pool.End();
    office.End();
}

}  // namespace
}  // namespace tevrano
