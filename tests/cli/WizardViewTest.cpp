// "View SWF File" after a real conversion in the wizard: a stand-in shell opener hands the
// URL it gets to headless Chromium (tests/browser/view-in-chromium.mjs), which sees slide 1
// halted with its play button and slide 2 after the first press on it, with nothing added by
// the test; the page on disk stays as written, and the preview ends with the window. With
// "Include a web player" the output folder also gets the web player; without it, only the
// movie and the page. With "Also make a video", the video, its poster and its page too.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../support/OpeningPage.h"
#include "../video/VideoCheck.h"
#include "WizardTestSupport.h"
#include "app/MessageSink.h"
#include "app/frmMain.h"
#include "convert/PlayerPage.h"
#include "convert/WebPlayer.h"
#include "ui/ShellOpen.h"

namespace tevrano::app {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Hands the URL to headless Chromium and remembers how that went; the window's event loop
// keeps running (and the preview server answering) while Chromium looks.
class ChromiumOpener : public ui::ShellOpener {
  public:
    explicit ChromiumOpener(std::vector<std::string> pictures, std::string shots)
        : pictures_(std::move(pictures)), shots_(std::move(shots)) {}
    bool Execute(const ui::ShellOpenRequest& request) override {
        requests.push_back(request);
        QStringList arguments = {QStringLiteral(TEVRANO_VIEW_SCRIPT),
                                 QString::fromStdString(request.file)};
        for (const std::string& picture : pictures_)
            arguments << QString::fromStdString(picture);
        arguments << QString::fromStdString(shots_);
        browser.setProcessChannelMode(QProcess::MergedChannels);
        browser.setWorkingDirectory(QStringLiteral(TEVRANO_PLAYER_TESTS));
        browser.start(QStringLiteral(TEVRANO_NODE), arguments);
        return browser.waitForStarted();
    }
    bool Done() const { return browser.state() == QProcess::NotRunning; }
    std::vector<ui::ShellOpenRequest> requests;
    QProcess browser;

  private:
    std::vector<std::string> pictures_;
    std::string shots_;
};

// Runs "Start to Convert" on the last step and waits for its end.
void Convert(frmMain& window, const std::string& deck, const std::string& output) {
    window.PickPresentation(QString::fromStdString(deck));
    window.txtOutput->setText(QString::fromStdString(output));
    while (window.CurrentStep < 2)
        window.cmdNext->click();
    window.cmdCreate->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Converting(); }, 300000));
    ASSERT_TRUE(window.cmdViewRtf->isEnabled());
}

bool Answers(const QUrl& url) {
    QTcpSocket socket;
    socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
    return socket.waitForConnected(2000);
}

TEST(WizardView, ViewSwfFilePlaysTheSlideshowInTheBrowser) {
    Home home;
    TempDir work;
    const std::string deck = work / "Sample Show.ppt";
    fs::copy_file(std::string(TEVRANO_FIXTURES) + "/SampleShow.ppt", deck);
    fs::create_directories(work / "out");

    RecordingMessageSink messages;
    auto window = MakeWindow(messages);
    EXPECT_FALSE(window->chkWebPlayer->isChecked());
    Convert(*window, deck, work / "out");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    EXPECT_EQ(Listing(work / "out"), (std::set<std::string>{"output.swf", "Sample Show.htm"}));

    ChromiumOpener opener({home.ScriptDir() + "/1.jpg", home.ScriptDir() + "/2.jpg"}, work.path());
    ui::SetShellOpener(&opener);
    window->cmdViewRtf->click();
    ASSERT_EQ(opener.requests.size(), 1u) << messages.messages.join("\n").toStdString();
    // The browser was given a private page that sends it on to the preview.
    EXPECT_TRUE(test::IsPrivatePage(opener.requests[0].file)) << opener.requests[0].file;
    const QUrl url(QString::fromStdString(test::TargetOfOpeningPage(opener.requests[0].file)));
    EXPECT_EQ(url.scheme(), QStringLiteral("http"));
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(url.path().endsWith(QStringLiteral("/Sample Show.htm")))
        << url.toString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return opener.Done(); }, 240000));
    ui::SetShellOpener(nullptr);
    const QString said = QString::fromUtf8(opener.browser.readAll());
    EXPECT_EQ(opener.browser.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(opener.browser.exitCode(), 0) << said.toStdString();
    EXPECT_EQ(Read(work / "out/Sample Show.htm"), convert::PlayerPageText());

    // The preview lasts as long as the window.
    EXPECT_TRUE(Answers(url));
    window.reset();
    EXPECT_FALSE(Answers(url));
}

TEST(WizardView, IncludeAWebPlayerWritesItBesideThePage) {
    Home home;
    TempDir work;
    const std::string deck = work / "talk.final.ppt";
    fs::copy_file(std::string(TEVRANO_FIXTURES) + "/SampleShow.ppt", deck);
    RecordingMessageSink messages;
    auto window = MakeWindow(messages);
    window->chkWebPlayer->setChecked(true);
    Convert(*window, deck, work.path());
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    EXPECT_EQ(Listing(work.path()),
              (std::set<std::string>{"talk.final.ppt", "output.swf", "talk.htm", "talk.player.htm",
                                     "ruffle"}));
    EXPECT_EQ(Read(work / "talk.htm"), convert::PlayerPageText());
    EXPECT_EQ(Read(work / "talk.player.htm"), convert::WebPlayerPageText("talk"));
    EXPECT_EQ(Read(work / "ruffle/ruffle.js"),
              Read(std::string(TEVRANO_BIN) + "/ruffle/ruffle.js"));
}

TEST(WizardView, AlsoMakeAVideoWritesItWithItsHoldAndItsFramesFillTheBar) {
    Home home;
    TempDir work;
    const std::string deck = work / "talk.ppt";
    fs::copy_file(std::string(TEVRANO_FIXTURES) + "/SampleShow.ppt", deck);
    RecordingMessageSink messages;
    auto window = MakeWindow(messages);
    EXPECT_FALSE(window->chkVideo->isChecked());
    EXPECT_FALSE(window->spnHold->isEnabled());
    EXPECT_EQ(window->spnHold->value(), 3.0);
    EXPECT_FALSE(window->cboVideoSize->isEnabled());
    EXPECT_EQ(window->cboVideoSize->currentText(), QStringLiteral("1080p"));
    EXPECT_EQ(window->cboVideoSize->count(), 4);
    window->chkVideo->setChecked(true);
    EXPECT_TRUE(window->spnHold->isEnabled());
    EXPECT_TRUE(window->cboVideoSize->isEnabled());
    window->spnHold->setValue(1.5);
    window->cboVideoSize->setCurrentText(QStringLiteral("720p"));
    // What the banner and the bar show while the video is made.
    std::vector<int> bar;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (window->lblStage->text().startsWith(QStringLiteral("Making the video: frame ")))
            bar.push_back(window->prgConvert->value());
    });
    watch.start(1);
    Convert(*window, deck, work.path());
    watch.stop();
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    EXPECT_EQ(Listing(work.path()),
              (std::set<std::string>{"talk.ppt", "output.swf", "talk.htm", "talk.mp4",
                                     "talk.poster.jpg", "talk.video.htm", "talk.vtt"}));
    ASSERT_GE(bar.size(), 2u);
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
    EXPECT_GE(bar.front(), 500);
    EXPECT_LE(bar.back(), 1000);
    EXPECT_EQ(window->prgConvert->value(), 1000);

    // Two slides held for 1.5 s each; the rest is frames of 1/31 s: the transitions, and the
    // movie's still stretches cut to a quarter of a second (uncut, they are over 60 frames).
    const test::ProbedVideo video = test::Probe(work / "talk.mp4");
    EXPECT_EQ(video.height, 720);  // the size chosen
    ASSERT_EQ(video.chapters.size(), 2u);
    EXPECT_EQ(video.chapters[0].title, "Title of the first slide");
    const double frames = (video.duration - 2 * 1.5) * 31;
    EXPECT_NEAR(frames, std::round(frames), 0.05) << video.duration;
    EXPECT_GT(frames, 60);
    EXPECT_LT(frames, 110);
}

TEST(WizardView, SpeakerNotesAsCaptionsGoesWithTheVideoAndOffLeavesTheCaptionsOut) {
    Home home;
    TempDir work;
    const std::string deck = work / "talk.ppt";
    fs::copy_file(std::string(TEVRANO_FIXTURES) + "/SampleShow.ppt", deck);
    RecordingMessageSink messages;
    auto window = MakeWindow(messages);
    EXPECT_TRUE(window->chkCaptions->isChecked());
    EXPECT_FALSE(window->chkCaptions->isEnabled());
    window->chkVideo->setChecked(true);
    EXPECT_TRUE(window->chkCaptions->isEnabled());
    window->chkCaptions->setChecked(false);
    window->spnHold->setValue(0.5);
    Convert(*window, deck, work.path());
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    EXPECT_EQ(Listing(work.path()),
              (std::set<std::string>{"talk.ppt", "output.swf", "talk.htm", "talk.mp4",
                                     "talk.poster.jpg", "talk.video.htm"}));
    EXPECT_EQ(Read(work / "talk.video.htm").find("id=\"captions\""), std::string::npos);
    window->chkVideo->setChecked(false);
    EXPECT_FALSE(window->chkCaptions->isEnabled());
}

}  // namespace
}  // namespace tevrano::app
