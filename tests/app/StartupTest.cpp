// Start-up: the help command, the "temp" folder, the start-up message and the message box.
#include <stdlib.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <cstring>

#include "TestSupport.h"
#include "app/AppInfo.h"
#include "app/Startup.h"

namespace tevrano::test {
namespace {

// Starts the main window over a prepared program folder and checks what start-up makes of that
// folder, the skin and the settings file. The fixture tests put their files in place first and
// then build the window, since start-up looks at them while it loads. Messages land in the
// `messages` list instead of on the screen, so a test can compare the exact texts and also act
// while one is shown. The MessageBoxTest cases need no main window: they inspect a built box, or
// answer a live one from a timer.
class StartupTest : public WindowTest {};

TEST_F(StartupTest, HelpIsEnabledExactlyWhenTheHelpFileExists) {
    {
        auto window = MakeWindow(/*withHelp=*/true);
        EXPECT_TRUE(window->cmdHelp->isEnabled());
        EXPECT_EQ(window->HelpFilePath, program.q() + QStringLiteral("/help.html"));
    }
    // The program folder outlives the window of the block above, so the file has to go before the
    // next window looks for it.
    std::filesystem::remove(program / "help.html");
    {
        auto window = MakeWindow(/*withHelp=*/false);
        EXPECT_FALSE(window->cmdHelp->isEnabled());
        EXPECT_TRUE(window->HelpFilePath.isEmpty());
    }
    // A folder of that name is no help file.
    std::filesystem::create_directory(program / "help.html");
    {
        auto window = MakeWindow(/*withHelp=*/false);
        EXPECT_FALSE(window->cmdHelp->isEnabled());
        EXPECT_TRUE(window->HelpFilePath.isEmpty());
    }
}

TEST_F(StartupTest, TempFolderIsMadeWhenMissingAndKeptWhenPresent) {
    {
        auto window = MakeWindow();
        EXPECT_TRUE(std::filesystem::is_directory(program / "temp"));
    }
    // Writing here relies on the "temp" folder that the first window made.
    WriteFile(program / "temp/keep.txt", "kept");
    {
        auto window = MakeWindow();
        std::ifstream in(program / "temp/keep.txt");
        std::string text;
        in >> text;
        // Reading the text back shows that a second start neither emptied nor replaced the folder.
        EXPECT_EQ(text, "kept");
    }
}

TEST_F(StartupTest, AFileNamedTempIsLeftAloneAndStartUpGoesOn) {
    // The file occupies the name, so the folder cannot be made; start-up has to carry on without
    // it.
    WriteFile(program / "temp", "file");
    auto window = MakeWindow();
    EXPECT_TRUE(std::filesystem::is_regular_file(program / "temp"));
    EXPECT_EQ(window->CurrentStep, 0);
}

TEST_F(StartupTest, ShowMainWindowShowsTheLoadedWindow) {
    app::StartupOptions options;
    options.programFolder = program.q();
    auto window = app::ShowMainWindow(messages, options);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->CurrentStep, 0);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tevrano V4.0"));
    EXPECT_TRUE(messages.messages.isEmpty());
}

// One way for the skin to fail. The factory replaces the default creation of the engine through
// StartupOptions, and the cases fail at different points: while creating, by returning null, and
// only later in Attach.
struct FailureCase {
    const char* name;
    std::function<std::unique_ptr<ui::SkinEngine>()> factory;
};

// A skin engine whose attach always fails, as with broken skin pictures.
class RefusingEngine : public ui::SkinEngine {
  public:
    void Attach(QWidget&, const ui::SkinSettings&) override {
        throw ui::SkinError("cannot attach");
    }
};

TEST_F(StartupTest, AFailingSkinEndsStartUpWithTheStartUpMessage) {
    const FailureCase cases[] = {
        {"engine cannot be created",
         []() -> std::unique_ptr<ui::SkinEngine> { throw std::runtime_error("no engine"); }},
        {"engine factory gives nothing", [] { return std::unique_ptr<ui::SkinEngine>(); }},
        {"attach fails", [] { return std::make_unique<RefusingEngine>(); }},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and would otherwise still hold the message of the
        // previous case.
        messages.messages.clear();
        app::StartupOptions options;
        options.programFolder = program.q();
        options.createSkinEngine = c.factory;
        bool windowShownDuringMessage = false;
        // This hook runs while the message is up. That is the moment to look for a half-started
        // window, because afterwards ShowMainWindow returns null and there is nothing left to ask.
        messages.onShow = [&](const QString&) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                // The cast gives null for top-level widgets of other kinds, which then count as
                // not shown; `|=` keeps a hit from an earlier widget.
                windowShownDuringMessage |= qobject_cast<app::frmMain*>(top) && top->isVisible();
            }
        };
        auto window = app::ShowMainWindow(messages, options);
        // The hook refers to a local variable of this round, so it must be gone before the round
        // ends.
        messages.onShow = nullptr;
        EXPECT_EQ(window, nullptr);
        EXPECT_FALSE(windowShownDuringMessage);
        EXPECT_EQ(messages.messages,
                  QStringList{QStringLiteral("Error,please send it to ") +
                              app::DefaultSupportAddress() + QStringLiteral(",thank you!")});
    }
}

// Writes a settings file with the given line as its only entry. The folder is made on demand,
// because the test removes it before its first call.
void WriteSupportSetting(const std::string& line) {
    const std::string folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
        "/tevrano";
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/tevrano.conf", "[General]\n" + line + "\n");
}

TEST_F(StartupTest, SupportAddressComesFromTheSettingsFileOrTheDefault) {
    const std::string config =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    // This has to come before remove_all: if the location were the user's own configuration
    // folder, the test would delete real settings. The assertion ends the test first.
    ASSERT_NE(config, QDir::homePath().toStdString() + "/.config") << "tests use a private folder";
    std::filesystem::remove_all(config + "/tevrano");
    EXPECT_FALSE(app::DefaultSupportAddress().isEmpty());
    EXPECT_EQ(app::SupportAddress(), app::DefaultSupportAddress());

    WriteSupportSetting("SupportAddress=help@example.org");
    EXPECT_EQ(app::SupportAddress(), QStringLiteral("help@example.org"));

    app::StartupOptions options;
    options.programFolder = program.q();
    // A factory that returns null forces the start-up message, which is where the configured
    // address shows.
    options.createSkinEngine = [] { return std::unique_ptr<ui::SkinEngine>(); };
    EXPECT_EQ(app::ShowMainWindow(messages, options), nullptr);
    EXPECT_EQ(messages.messages,
              QStringList{QStringLiteral("Error,please send it to help@example.org,thank you!")});

    // A value of blanks alone counts as no address, so the default applies again.
    WriteSupportSetting("SupportAddress=   ");
    EXPECT_EQ(app::SupportAddress(), app::DefaultSupportAddress());
    // The file lies outside the program folder and is removed by hand; left behind, its address
    // would appear in later start-up messages.
    std::filesystem::remove_all(config + "/tevrano");
}

// Makes the German locale (decimal comma) in `folder` with the system's localedef; false
// when this system cannot make it.
bool MakeGermanLocale(const std::string& folder) {
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                     QStringLiteral("UTF-8"), QString::fromStdString(folder + "/de_DE.UTF-8")});
    // The exit code is not consulted: what counts is that the tool ended normally within a minute
    // and that the locale folder exists.
    return localedef.waitForFinished(60000) && localedef.exitStatus() == QProcess::NormalExit &&
           std::filesystem::is_directory(folder + "/de_DE.UTF-8");
}

TEST_F(StartupTest, TheSpeedBoxReadsTheDecimalPointUnderADesktopWithADecimalComma) {
    TempDir locales;
    if (!MakeGermanLocale(locales.str())) {
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here";
    }
    // The copy is needed because later setlocale calls may overwrite the string that the returned
    // pointer refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ::setenv("LOCPATH", locales.str().c_str(), 1);
    // What the application object does with LANG=de_DE.UTF-8.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr &&
                        std::strcmp(std::localeconv()->decimal_point, ",") == 0;

    app::StartupOptions options;
    options.programFolder = program.q();
    // Without the locale no window is made, and the assertion about it waits until the settings
    // are restored.
    auto window = german ? app::ShowMainWindow(messages, options) : nullptr;
    // Each speed and whether it was accepted.
    std::string verdicts;
    if (window) {
        // The results fit a 20 to 90 check on the value rounded half to even: 19.5 gives 20 and
        // 90.5 gives 90, but 90.6 gives 91 and 19.4 gives 19. 4.5e1 is 45.
        for (const char* speed : {"19.5", "90.5", "90.6", "19.4", "4.5e1"}) {
            window->txtT->setText(QString::fromLatin1(speed));
            verdicts += std::string(speed) + (window->txtT_LostFocus() ? "+ " : "- ");
        }
    }
    // Restoring comes before the assertions, since a failed ASSERT leaves the function and later
    // tests would run with the decimal comma.
    std::setlocale(LC_ALL, saved.c_str());
    ::unsetenv("LOCPATH");

    ASSERT_TRUE(german) << "the test locale did not take effect";
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(verdicts, "19.5+ 90.5+ 90.6- 19.4- 4.5e1+ ");
    EXPECT_EQ(messages.messages.join(u'|').toStdString(),
              "Please input number between 20-90!|Please input number between 20-90!");
}

TEST(MessageBoxTest, BoxHasTheCaptionNoIconAndOnlyOk) {
    // The tags and the ampersand would change their look as rich text; the plain format checked
    // below keeps them literal.
    const QString text = QStringLiteral("<b>C:/x</b> & more");
    auto box = app::QtMessageSink::Build(nullptr, text);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Tevrano"));
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->text(), text);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

TEST(MessageBoxTest, TheCauseGoesBehindShowDetailsAndTheTextStaysAsItIs) {
    const QString text = QStringLiteral("Find a error cause by:x, please send it to Velquist!");
    const QString cause = QStringLiteral("building the movie: PHP Fatal error: <b>y</b>");
    auto box = app::QtMessageSink::Build(nullptr, text, cause);
    EXPECT_EQ(box->text(), text);
    EXPECT_EQ(box->detailedText(), cause);
    EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    // Qt adds the details button itself once a detailed text is set, and standardButtons does not
    // report it.
    EXPECT_EQ(box->buttons().size(), 2);  // OK and "Show Details..."
    EXPECT_TRUE(app::QtMessageSink::Build(nullptr, text)->detailedText().isEmpty());
}

TEST(MessageBoxTest, TheQuestionIsYesOnlyWhenItsYesIsChosen) {
    enum class Answer { Yes, No, Escape, Enter, Close };
    const struct {
        Answer answer;
        bool expected;
    } cases[] = {{Answer::Yes, true},
                 {Answer::No, false},
                 {Answer::Escape, false},
                 {Answer::Enter, false},
                 {Answer::Close, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        app::QtMessageSink sink;
        QString caption;
        QStringList buttons;
        // AskQuestion blocks until the box is answered, so the answer is queued beforehand and
        // runs inside the box's own event loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // Caption and labels are copied before the answer, because the box is dismissed by it.
            caption = box->windowTitle();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            switch (c.answer) {
                case Answer::Yes:
                    // The index relies on the order of the buttons, yes first, which the
                    // comparison after the switch confirms.
                    box->buttons()[0]->click();
                    break;
                case Answer::No:
                    box->buttons()[1]->click();
                    break;
                case Answer::Escape:
                    QTest::keyClick(box, Qt::Key_Escape);
                    break;
                case Answer::Enter:
                    // Return presses the default button, so the expected false means that the
                    // default must not be the yes button.
                    QTest::keyClick(box, Qt::Key_Return);
                    break;
                case Answer::Close:
                    box->close();
                    break;
            }
        });
        EXPECT_EQ(sink.AskQuestion(QStringLiteral("Stop?"), QStringLiteral("Stop and close"),
                                   QStringLiteral("Keep converting")),
                  c.expected);
        EXPECT_EQ(caption, QStringLiteral("Tevrano"));
        EXPECT_EQ(buttons, (QStringList{"Stop and close", "Keep converting"}));
    }
}

}  // namespace
}  // namespace tevrano::test
