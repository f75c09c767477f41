// "Start to Convert" with the window live: the run off the window's thread, its progress in
// the banner and the bar, one run at a time, closing during a run, failures with their
// causes, the speed the box accepts, the lock of another conversion and logging out. The
// office and the interpreter are stand-ins that take their time; the rest is real.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>

#include "StandIns.h"
#include "TestSupport.h"
#include "app/Startup.h"
#include "convert/PlayerPage.h"

namespace tevrano::test {
namespace {

namespace fs = std::filesystem;

const QString kReady = QStringLiteral(" Ready to convert,Go! Go! Go!");
const QString kComplete = QStringLiteral("Convert complete!");
const std::string kOldMovie = "the earlier movie";
const std::string kOldPage = "the earlier page";

// What a folder holds: each file's name and bytes.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadWhole(entry.path().string());
    return files;
}

class ConversionRunTest : public WindowTest {
  protected:
    void SetUp() override {
        convert = [this](const convert::ConversionRequest& request, convert::ConversionHost& host,
                         std::stop_token stop) {
            StandInSteps steps(folders.settings, host, tools, slides);
            return convert::RunConversion(request, host, steps, folders.LockFile(),
                                          std::move(stop));
        };
    }

    // A shown, active window on the last step; the output folder holds an earlier movie and
    // page, and ScriptDir an earlier movie that must not pass for a new one.
    std::unique_ptr<app::frmMain> ReadyWindow() {
        auto window = MakeWindow();
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        FillValidInputs(*window);
        WriteFile(data / "out/output.swf", kOldMovie);
        WriteFile(data / "out/Talk.htm", kOldPage);
        fs::create_directories(ScriptDir());
        WriteFile(ScriptDir() + "/output.swf", "a movie left in ScriptDir");
        window->BaseName = QStringLiteral("Talk");
        window->cmdNext->click();
        window->cmdNext->click();
        EXPECT_EQ(window->CurrentStep, 2);
        return window;
    }
    static bool WaitForEnd(app::frmMain& window) {
        return QTest::qWaitFor([&] { return !window.Converting(); }, 60000);
    }
    static bool WaitForCaption(app::frmMain& window, const QString& caption) {
        return QTest::qWaitFor([&] { return window.lblStage->text() == caption; }, 30000);
    }
    std::string ScriptDir() const { return folders.settings.folders.scriptDir; }

    // The output folder and ScriptDir as the earlier run left them; no process of the run
    // left; nothing left in the temporary folder.
    void ExpectNothingLanded() {
        EXPECT_EQ(FilesIn(data / "out"), (std::map<std::string, std::string>{
                                             {"output.swf", kOldMovie}, {"Talk.htm", kOldPage}}));
        EXPECT_FALSE(fs::exists(ScriptDir() + "/output.php"));
        EXPECT_FALSE(fs::exists(ScriptDir() + "/output.swf.Ab12Cd"));
        EXPECT_EQ(ReadWhole(ScriptDir() + "/output.swf"), "a movie left in ScriptDir");
        EXPECT_EQ(tools.StillRunning(), std::vector<pid_t>{});
        EXPECT_TRUE(FilesIn(tmp.str()).empty()) << FilesIn(tmp.str()).begin()->first;
    }
    // The last step as the window shows it when no run is going.
    void ExpectIdleOnTheLastStep(const app::frmMain& window, const QString& caption) {
        EXPECT_EQ(window.CurrentStep, 2);
        EXPECT_TRUE(window.picTab[2]->isVisible());
        EXPECT_EQ(window.lblStage->text(), caption);
        EXPECT_TRUE(window.cmdBack->isEnabled());
        EXPECT_FALSE(window.cmdNext->isEnabled());
        EXPECT_TRUE(window.cmdCreate->isEnabled());
        EXPECT_TRUE(window.cmdCancel->isEnabled());
        EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    }

    StandIns tools;
    StandInFolders folders;
    int slides = 5;
    TempDir tmp;  // the temporary folder of everything the runs start
    ScopedEnv tmpdir{"TMPDIR", tmp.str()};
};

TEST_F(ConversionRunTest, TheWindowStaysLiveAndShowsWhereTheRunIs) {
    tools.SetTimes(1.0, 0.25, 0.8);
    auto window = ReadyWindow();

    // A timer on the window's thread: how often it fires, and what it sees.
    QStringList captions;
    std::vector<int> bar;
    int ticks = 0;
    qint64 longestGap = 0;
    bool checkedDuringRun = false;
    QElapsedTimer sinceTick;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        longestGap = std::max(longestGap, sinceTick.restart());
        if (captions.isEmpty() || captions.last() != window->lblStage->text())
            captions << window->lblStage->text();
        if (window->prgConvert->isVisible() && window->prgConvert->maximum() > 0)
            bar.push_back(window->prgConvert->value());
        if (window->Converting() && !checkedDuringRun &&
            captions.last() == QStringLiteral("Exporting slide 2 of 5")) {
            checkedDuringRun = true;
            EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor);
            EXPECT_FALSE(window->cmdBack->isEnabled());
            EXPECT_FALSE(window->cmdNext->isEnabled());
            EXPECT_FALSE(window->cmdCreate->isEnabled());
            EXPECT_TRUE(window->cmdCancel->isEnabled());
            EXPECT_TRUE(window->cmdHelp->isEnabled());
            EXPECT_TRUE(window->prgConvert->isVisible());
            for (QWidget* input :
                 {static_cast<QWidget*>(window->txtHelpFile),
                  static_cast<QWidget*>(window->cmdPick), static_cast<QWidget*>(window->txtT)})
                EXPECT_FALSE(input->isEnabled()) << input->objectName().toStdString();
            // A presentation handed over by a second copy waits for another time.
            app::TakeHandedOverPresentation(*window, messages, QStringLiteral("/elsewhere/b.ppt"));
            EXPECT_EQ(window->txtHelpFile->text().toStdString(), data / "Talk.ppt");
            // Every way off the step is refused while the run goes on.
            window->cmdBack->click();
            QTest::keyClick(window.get(), Qt::Key_B, Qt::AltModifier);
            window->cmdBack_Click();
            window->cmdNext_Click();
            window->ShowStep(-1);
            EXPECT_EQ(window->CurrentStep, 2);
            EXPECT_TRUE(window->picTab[2]->isVisible());
            // And so is a second start.
            window->cmdCreate->click();
            window->cmdCreate_Click();
        }
    });
    captions << window->lblStage->text();
    sinceTick.start();
    timer.start();
    // A double click as the window gets it: a click, then the second press and its release.
    QTest::mouseClick(window->cmdCreate, Qt::LeftButton);
    QTest::mouseDClick(window->cmdCreate, Qt::LeftButton);
    QTest::mouseRelease(window->cmdCreate, Qt::LeftButton);
    ASSERT_TRUE(window->Converting());
    ASSERT_TRUE(WaitForEnd(*window));
    QTest::qWait(50);
    timer.stop();

    EXPECT_TRUE(checkedDuringRun);
    // About three seconds of run: the timer kept its pace throughout.
    EXPECT_GT(ticks, 60);
    EXPECT_LT(longestGap, 1000);
    // The captions in the order of the phases; the long phases seen, the end the designed one.
    const QStringList phases = {kReady,
                                QStringLiteral("Preparing the interpreter"),
                                QStringLiteral("Opening the presentation"),
                                QStringLiteral("Exporting slide 1 of 5"),
                                QStringLiteral("Exporting slide 2 of 5"),
                                QStringLiteral("Exporting slide 3 of 5"),
                                QStringLiteral("Exporting slide 4 of 5"),
                                QStringLiteral("Exporting slide 5 of 5"),
                                QStringLiteral("Writing the script"),
                                QStringLiteral("Building the movie"),
                                QStringLiteral("Writing the page"),
                                kComplete};
    qsizetype at = 0;
    for (const QString& caption : captions) {
        const qsizetype found = phases.indexOf(caption, at);
        EXPECT_GE(found, at) << caption.toStdString() << " out of order in "
                             << captions.join(" | ").toStdString();
        at = found < 0 ? at : found + 1;
    }
    for (const QString& longPhase : {phases[2], phases[3], phases[5], phases[7], phases[9]})
        EXPECT_TRUE(captions.contains(longPhase)) << longPhase.toStdString();
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_EQ(captions.first(), kReady);
    EXPECT_EQ(captions.last(), kComplete);
    // The bar only fills, and is full at the end.
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
    EXPECT_TRUE(window->prgConvert->isVisible());
    EXPECT_EQ(window->prgConvert->value(), window->prgConvert->maximum());

    // One conversion, and the states of a completed one.
    EXPECT_EQ(tools.Builds(), 1);
    EXPECT_EQ(tools.OfficeCalls(),
              (std::vector<std::string>{"open", "export", "export", "export", "export", "export"}));
    ExpectIdleOnTheLastStep(*window, kComplete);
    EXPECT_TRUE(window->cmdViewRtf->isEnabled());
    EXPECT_TRUE(window->cmdOpenFolder->isEnabled());
    EXPECT_EQ(messages.messages,
              QStringList{app::HandOverRefusedMessage(QStringLiteral("/elsewhere/b.ppt"))});
    EXPECT_TRUE(window->cmdPick->isEnabled());
    EXPECT_TRUE(window->txtT->isEnabled());
    EXPECT_EQ(ReadWhole(data / "out/output.swf"), "new movie");
    EXPECT_EQ(ReadWhole(data / "out/Talk.htm"), convert::PlayerPageText());
    EXPECT_EQ(tools.StillRunning(), std::vector<pid_t>{});
    // The next step change puts the step's caption back and hides the bar.
    window->cmdBack->click();
    EXPECT_EQ(window->lblStage->text(), QStringLiteral(" Set convert options"));
    window->cmdNext->click();
    EXPECT_FALSE(window->prgConvert->isVisible());
}

TEST_F(ConversionRunTest, TheResultCommandsWaitForTheRunAndComeBackAsItLeavesThem) {
    tools.SetTimes(0.3, 0.2, 0.3);
    auto window = ReadyWindow();
    window->cmdCreate->click();
    ASSERT_TRUE(WaitForEnd(*window));
    ASSERT_TRUE(window->cmdViewRtf->isEnabled());
    // A run after a completed one: while it replaces the movie and the page, the commands
    // would show the earlier ones; a drop waits too. After it, they are back, whether it
    // completed or failed (the failed one leaves what the completed one showed).
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "a failing run" : "a completing run");
        messages = app::RecordingMessageSink();
        tools.SetBuildFails(fails);
        window->cmdCreate->click();
        ASSERT_TRUE(WaitForCaption(*window, QStringLiteral("Exporting slide 2 of 5")));
        EXPECT_FALSE(window->cmdViewRtf->isEnabled());
        EXPECT_FALSE(window->cmdOpenFolder->isEnabled());
        WriteFile(data / "Other.ppt");
        EXPECT_EQ(DragAndDrop(window->cmdCreate,
                              *DraggedFiles({QString::fromStdString(data / "Other.ppt")})),
                  Qt::IgnoreAction);
        ASSERT_TRUE(WaitForEnd(*window));
        EXPECT_EQ(messages.messages.size(), fails ? 1 : 0);
        EXPECT_EQ(window->txtHelpFile->text().toStdString(), data / "Talk.ppt");
        ExpectIdleOnTheLastStep(*window, kComplete);
        EXPECT_TRUE(window->cmdViewRtf->isEnabled());
        EXPECT_TRUE(window->cmdOpenFolder->isEnabled());
    }
}

TEST_F(ConversionRunTest, StoppingOnCloseLeavesTheOldOutputAndNothingRunning) {
    const struct {
        const char* name;
        const char* during;
        std::function<void(app::frmMain&)> close;
    } cases[] = {
        {"the close box while the office opens", "Opening the presentation",
         [](app::frmMain& w) { w.close(); }},
        {"Exit while a slide is exported", "Exporting slide 3 of 5",
         [](app::frmMain& w) { w.cmdCancel->click(); }},
        {"Escape while the interpreter builds", "Building the movie",
         [](app::frmMain& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
    };
    tools.SetTimes(2.0, 0.3, 3.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages = app::RecordingMessageSink();
        messages.onQuestion = [](const QString&) { return true; };
        auto window = ReadyWindow();
        window->cmdCreate->click();
        ASSERT_TRUE(WaitForCaption(*window, QString::fromLatin1(c.during)));
        QTest::qWait(150);  // well into the phase
        c.close(*window);
        EXPECT_EQ(messages.questions, QStringList{app::frmMain::kStopQuestion});
        // The window goes once the run has ended; until then it says so.
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->lblStage->text(), QStringLiteral("Stopping the conversion"));
        ASSERT_TRUE(WaitForEnd(*window));
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
        ExpectNothingLanded();
    }
}

TEST_F(ConversionRunTest, NotStoppingKeepsTheRunGoing) {
    tools.SetTimes(0.5, 0.2, 0.2);
    messages.onQuestion = [](const QString&) { return false; };
    auto window = ReadyWindow();
    window->cmdCreate->click();
    ASSERT_TRUE(WaitForCaption(*window, QStringLiteral("Exporting slide 2 of 5")));
    window->close();
    EXPECT_EQ(messages.questions.size(), 1);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(WaitForEnd(*window));
    EXPECT_TRUE(window->isVisible());
    ExpectIdleOnTheLastStep(*window, kComplete);
    EXPECT_EQ(ReadWhole(data / "out/output.swf"), "new movie");
    // With the run over, the window closes without a question.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(messages.questions.size(), 1);
}

TEST_F(ConversionRunTest, ARunThatEndsWhileTheQuestionIsOpenLeavesTheAnswerToTheUser) {
    tools.SetTimes(0.5, 0.1, 0.1);
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stop and close" : "keep converting");
        messages = app::RecordingMessageSink();
        auto window = ReadyWindow();
        // The user takes their time to answer: the run is over by then.
        messages.onQuestion = [&](const QString&) {
            EXPECT_TRUE(WaitForEnd(*window));
            return stop;
        };
        window->cmdCreate->click();
        ASSERT_TRUE(WaitForCaption(*window, QStringLiteral("Opening the presentation")));
        window->close();
        EXPECT_EQ(messages.questions.size(), 1);
        EXPECT_FALSE(window->Converting());
        EXPECT_EQ(window->isVisible(), !stop);
        EXPECT_EQ(ReadWhole(data / "out/output.swf"), "new movie");
    }
}

TEST_F(ConversionRunTest, AFailedRunShowsItsMessageWithTheCauseBehindIt) {
    const std::string kit = folders.settings.folders.programFolder + "/ming.so";
    app::frmMain* window = nullptr;  // the window of the case under way
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::function<std::string()> message;
        std::function<std::string()> cause;
        bool pageWritten;
    } cases[] = {
        {"the office cannot open the presentation", [&] { WriteFile(data / "Talk.ppt", "broken"); },
         [] { return std::string(convert::kExportFailedMessage); },
         [&] {
             return "exporting the slides: Cannot open '" + data / "Talk.ppt" +
                    "' as a presentation: the office ended with exit status 1";
         },
         true},
        {"the interpreter makes no movie", [&] { tools.SetBuildFails(true); },
         [&] {
             return convert::BuildFailedMessage("The interpreter made no movie '" + ScriptDir() +
                                                "/output.swf' (exit status 255)");
         },
         [&] {
             return "building the movie: The interpreter made no movie '" + ScriptDir() +
                    "/output.swf' (exit status 255): PHP Fatal error:  the stand-in cannot "
                    "build in output.php";
         },
         true},
        // The staging's own description of the missing file is the whole message.
        {"the movie extension is missing beside the program",
         [&] {
             fs::remove(kit);
             fs::remove(ScriptDir() + "/ming.so");
         },
         [&] { return messages.messages.value(0).toStdString(); },
         [&] { return "staging the interpreter kit: " + messages.messages.value(0).toStdString(); },
         false},
        // The hidden size box is read once the kit is staged; text that is no 16-bit number
        // ends the conversion there.
        {"the export size box holds no number",
         [&] { window->txtH->setText(QStringLiteral("54O")); },
         [] { return std::string("Type mismatch: '54O' is not a number"); },
         [] {
             return std::string("reading the export size: Type mismatch: '54O' is not a number");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages = app::RecordingMessageSink();
        tools.SetBuildFails(false);
        WriteFile(kit, "ming.so");
        auto shown = ReadyWindow();
        window = shown.get();
        c.arrange();
        Qt::CursorShape pointerAtMessage = Qt::BlankCursor;
        messages.onShow = [&](const QString&) { pointerAtMessage = window->cursor().shape(); };
        window->cmdCreate->click();
        ASSERT_TRUE(WaitForEnd(*window));
        ASSERT_EQ(messages.messages.size(), 1);
        EXPECT_EQ(messages.messages[0].toStdString(), c.message());
        EXPECT_EQ(messages.details[0].toStdString(), c.cause());
        EXPECT_TRUE(c.pageWritten || messages.messages[0].contains("ming.so") ||
                    messages.messages[0].contains("Type mismatch"));
        // The pointer is back before a staging failure is told, and busy for the others.
        EXPECT_EQ(pointerAtMessage, c.pageWritten ? Qt::WaitCursor : Qt::ArrowCursor);
        // The banner and the result commands as before the click; the bar gone.
        ExpectIdleOnTheLastStep(*window, kReady);
        EXPECT_FALSE(window->cmdViewRtf->isEnabled());
        EXPECT_FALSE(window->cmdOpenFolder->isEnabled());
        EXPECT_FALSE(window->prgConvert->isVisible());
        EXPECT_EQ(ReadWhole(data / "out/output.swf"), kOldMovie);
        EXPECT_EQ(ReadWhole(data / "out/Talk.htm"),
                  c.pageWritten ? convert::PlayerPageText() : kOldPage);
    }

    // A failed run after a completed one keeps what the completed one showed.
    messages = app::RecordingMessageSink();
    tools.SetBuildFails(false);
    WriteFile(kit, "ming.so");
    auto shown = ReadyWindow();
    window = shown.get();
    window->cmdCreate->click();
    ASSERT_TRUE(WaitForEnd(*window));
    tools.SetBuildFails(true);
    window->cmdCreate->click();
    ASSERT_TRUE(WaitForEnd(*window));
    EXPECT_EQ(messages.messages.size(), 1);
    ExpectIdleOnTheLastStep(*window, kComplete);
    EXPECT_TRUE(window->cmdViewRtf->isEnabled());
    EXPECT_TRUE(window->cmdOpenFolder->isEnabled());
}

TEST_F(ConversionRunTest, WhatTheSpeedBoxAcceptsConverts) {
    // "050" passed the box's check and the conversion then refused it.
    const struct {
        const char* typed;
        const char* script;
    } cases[] = {{"050", "50"}, {" 5e1 ", "50"}, {"19.5", "19.5"}, {"090", "90"}};
    slides = 1;
    auto window = ReadyWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        window->cmdBack->click();
        window->txtT->setText(QString::fromLatin1(c.typed));
        EXPECT_TRUE(window->txtT_LostFocus());
        window->cmdNext->click();
        window->cmdCreate->click();
        ASSERT_TRUE(WaitForEnd(*window));
        EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
        EXPECT_EQ(window->lblStage->text(), kComplete);
        EXPECT_NE(tools.LastScript().find(std::string("$tl=") + c.script + ";\r\n"),
                  std::string::npos)
            << tools.LastScript();
    }
}

// "Start to Convert" reads the speed once, by the rule of the speed box: a speed that the box
// would refuse starts nothing and is said as the box says it.
TEST_F(ConversionRunTest, ASpeedTheBoxRefusesStartsNoConversion) {
    auto window = ReadyWindow();
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {{"abc", "Please input number!"}, {"10", "Please input number between 20-90!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        messages = app::RecordingMessageSink();
        window->txtT->setText(QString::fromLatin1(c.typed));
        window->cmdCreate->click();
        EXPECT_FALSE(window->Converting());
        EXPECT_EQ(messages.messages, QStringList{QString::fromLatin1(c.message)});
        ExpectIdleOnTheLastStep(*window, kReady);
        EXPECT_FALSE(window->prgConvert->isVisible());
        EXPECT_TRUE(tools.OfficeCalls().empty());
        EXPECT_EQ(tools.Builds(), 0u);
        EXPECT_EQ(ReadWhole(data / "out/output.swf"), kOldMovie);
        EXPECT_EQ(ReadWhole(data / "out/Talk.htm"), kOldPage);
    }
}

TEST_F(ConversionRunTest, AnotherConversionsLockIsWaitedForVisiblyAndTheWaitCanBeStopped) {
    auto window = ReadyWindow();
    fs::create_directories(fs::path(folders.LockFile()).parent_path());
    const int fd = ::open(folders.LockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    window->cmdCreate->click();
    ASSERT_TRUE(
        WaitForCaption(*window, QStringLiteral("Waiting for another conversion to finish")));
    QTest::qWait(300);
    EXPECT_TRUE(tools.OfficeCalls().empty());
    ::flock(fd, LOCK_UN);  // the other conversion ends
    ASSERT_TRUE(WaitForEnd(*window));
    EXPECT_EQ(window->lblStage->text(), kComplete);

    // Waiting again, and closing: the wait ends and nothing more runs.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    WriteFile(data / "out/output.swf", kOldMovie);
    WriteFile(data / "out/Talk.htm", kOldPage);
    messages.onQuestion = [](const QString&) { return true; };
    window->cmdCreate->click();
    ASSERT_TRUE(
        WaitForCaption(*window, QStringLiteral("Waiting for another conversion to finish")));
    window->close();
    ASSERT_TRUE(WaitForEnd(*window));
    ::close(fd);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(tools.OfficeCalls().size(), 1u + slides);
    EXPECT_EQ(ReadWhole(data / "out/output.swf"), kOldMovie);
    EXPECT_EQ(ReadWhole(data / "out/Talk.htm"), kOldPage);
}

TEST_F(ConversionRunTest, LoggingOutDuringARunAsksAndWaitsForTheStop) {
    tools.SetTimes(1.5, 0.2, 0.2);
    auto window = ReadyWindow();
    // No run: nothing to ask.
    EXPECT_TRUE(window->QueryEndSession(true));
    EXPECT_TRUE(messages.questions.isEmpty());

    // Keeping the run cancels the logout.
    window->cmdCreate->click();
    ASSERT_TRUE(WaitForCaption(*window, QStringLiteral("Opening the presentation")));
    messages.onQuestion = [](const QString&) { return false; };
    EXPECT_FALSE(window->QueryEndSession(true));
    EXPECT_TRUE(window->Converting());
    EXPECT_TRUE(window->isVisible());

    // Stopping returns once the run has ended and the window is closed.
    messages.onQuestion = [](const QString&) { return true; };
    EXPECT_TRUE(window->QueryEndSession(true));
    EXPECT_FALSE(window->Converting());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(messages.questions.size(), 2);
    ExpectNothingLanded();

    // A session that lets nobody ask: stopped without a question.
    messages = app::RecordingMessageSink();
    auto again = ReadyWindow();
    again->cmdCreate->click();
    ASSERT_TRUE(WaitForCaption(*again, QStringLiteral("Opening the presentation")));
    EXPECT_TRUE(again->QueryEndSession(false));
    EXPECT_TRUE(messages.questions.isEmpty());
    EXPECT_FALSE(again->isVisible());
    ExpectNothingLanded();
}

}  // namespace
}  // namespace tevrano::test
