// "Start to Convert" in the wizard: the same conversion as tevrano-convert, giving the same
// page and a movie with the same pictures and frames, and "View SWF File" then shows that page;
// presentations of today's formats dropped on the window convert too; a failed export shows
// its message with the cause behind it and leaves the result commands off.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/OpeningPage.h"
#include "../support/TestDrag.h"
#include "WizardTestSupport.h"
#include "app/MessageSink.h"
#include "app/frmMain.h"
#include "convert/ConversionDriver.h"
#include "platform/Process.h"
#include "ui/ShellOpen.h"

namespace tevrano::app {
namespace {

namespace fs = std::filesystem;

// What the main timeline of a movie holds: its frame count and its JPEG pictures' bytes.
struct MovieFacts {
    int frames = 0;
    std::vector<std::string> pictures;
};

MovieFacts ReadMovie(const std::string& file) {
    MovieFacts facts;
    const std::string bytes = Read(file);
    if (bytes.size() < 8 || bytes.compare(0, 3, "CWS") != 0)
        return facts;
    uLongf size = static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8 |
                  static_cast<unsigned char>(bytes[6]) << 16 |
                  static_cast<uLongf>(static_cast<unsigned char>(bytes[7])) << 24;
    std::string body(size, '\0');
    uLongf got = size;
    if (uncompress(reinterpret_cast<Bytef*>(body.data()), &got,
                   reinterpret_cast<const Bytef*>(bytes.data() + 8), bytes.size() - 8) != Z_OK)
        return facts;
    body.resize(got);
    auto u8 = [&](std::size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(body[i]));
    };
    const unsigned nbits = u8(0) >> 3;
    std::size_t p = (5 + 4 * nbits + 7) / 8 + 4;
    while (p + 2 <= body.size()) {
        const unsigned code = u8(p) | u8(p + 1) << 8;
        std::size_t len = code & 0x3f;
        const unsigned type = code >> 6;
        p += 2;
        if (len == 0x3f) {
            len = u8(p) | u8(p + 1) << 8 | u8(p + 2) << 16 |
                  static_cast<std::size_t>(u8(p + 3)) << 24;
            p += 4;
        }
        if (type == 1)
            ++facts.frames;
        if (type == 21)
            facts.pictures.push_back(body.substr(p + 2, len - 2));
        p += len;
        if (type == 0)
            break;
    }
    return facts;
}

// Presses "Start to Convert" and lets the window run until the conversion has ended.
void Convert(frmMain& window) {
    window.cmdCreate->click();
    ASSERT_TRUE(window.Converting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Converting(); }, 300000));
}

TEST(Wizard, StartToConvertGivesTheSameFilesAsTheConverter) {
    TempDir work;
    const std::string deck = work / "Sample Show.ppt";
    fs::copy_file(std::string(TEVRANO_FIXTURES) + "/SampleShow.ppt", deck);
    fs::create_directories(work / "wizard");
    fs::create_directories(work / "terminal");

    // Through the window: the three steps, then "Start to Convert".
    std::string wizardPictures;
    {
        Home home;
        RecordingMessageSink messages;
        auto window = MakeWindow(messages);
        window->txtHelpFile->setText(QString::fromStdString(deck));
        window->txtOutput->setText(QString::fromStdString(work / "wizard"));
        window->cmdNext->click();
        window->cmdNext->click();
        ASSERT_EQ(window->CurrentStep, 2);
        Convert(*window);
        EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
        EXPECT_EQ(window->lblStage->text(), QString("Convert complete!"));
        EXPECT_TRUE(window->cmdViewRtf->isEnabled());
        EXPECT_TRUE(window->cmdOpenFolder->isEnabled());
        EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
        wizardPictures = Read(home.ScriptDir() + "/1.jpg") + Read(home.ScriptDir() + "/2.jpg");

        // The paths were typed, not picked: "View SWF File" shows the page just written.
        ui::RecordingShellOpener opener;
        ui::SetShellOpener(&opener);
        window->cmdViewRtf->click();
        ui::SetShellOpener(nullptr);
        EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
        ASSERT_EQ(opener.requests.size(), 1u);
        // The browser gets a private page that sends it on to the preview of the page.
        const std::string target = test::TargetOfOpeningPage(opener.requests[0].file);
        EXPECT_TRUE(target.ends_with("/Sample%20Show.htm")) << target;
    }

    // Through the terminal, in a home of its own.
    std::string terminalPictures;
    {
        Home home;
        platform::ProcessOptions options;
        options.outputFile = work / "terminal.log";
        const auto r = platform::RunProcess(TEVRANO_CONVERT,
                                            {"tevrano-convert", deck, work / "terminal"}, options);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << Read(work / "terminal.log");
        terminalPictures = Read(home.ScriptDir() + "/1.jpg") + Read(home.ScriptDir() + "/2.jpg");
    }

    EXPECT_FALSE(wizardPictures.empty());
    EXPECT_EQ(wizardPictures, terminalPictures);
    const std::string page = Read(work / "wizard/Sample Show.htm");
    EXPECT_EQ(page, convert::PlayerPageText());
    EXPECT_EQ(page, Read(work / "terminal/Sample Show.htm"));
    const MovieFacts a = ReadMovie(work / "wizard/output.swf");
    const MovieFacts b = ReadMovie(work / "terminal/output.swf");
    EXPECT_EQ(a.frames, 20 + 1 * (32 + 2 * 50));
    EXPECT_EQ(a.frames, b.frames);
    ASSERT_EQ(a.pictures.size(), 2u);
    EXPECT_EQ(a.pictures, b.pictures);
}

// Made at test time from a fixture by LibreOffice itself, as a person saves a deck in a newer
// format: the two-slide deck as PowerPoint's XML presentation and as OpenDocument's.
TEST(Wizard, APptxAndAnOdpDroppedOnTheWindowConvert) {
    TempDir work;
    const std::string original = work / "Sample Show.ppt";
    fs::copy_file(std::string(TEVRANO_FIXTURES) + "/SampleShow.ppt", original);
    for (const char* format : {"pptx", "odp"}) {
        SCOPED_TRACE(format);
        const std::string folder = work / format;
        fs::create_directories(folder);
        const std::string deck = test::SavedByLibreOffice(original, format, folder,
                                                          work / "profile", work / "soffice.log");
        ASSERT_EQ(deck, folder + "/Sample Show." + format) << Read(work / "soffice.log");

        Home home;
        RecordingMessageSink messages;
        auto window = MakeWindow(messages);
        window->show();
        // Dropped from a file manager on the presentation box.
        ASSERT_EQ(test::DragAndDrop(window->txtHelpFile,
                                    *test::DraggedFiles({QString::fromStdString(deck)})),
                  Qt::CopyAction);
        ASSERT_EQ(window->txtHelpFile->text().toStdString(), deck);
        EXPECT_EQ(window->txtOutput->text().toStdString(), folder);
        window->cmdNext->click();
        window->cmdNext->click();
        ASSERT_EQ(window->CurrentStep, 2);
        Convert(*window);
        EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString()
                                                 << messages.details.join("\n").toStdString();
        EXPECT_EQ(window->lblStage->text(), QString("Convert complete!"));
        const MovieFacts movie = ReadMovie(folder + "/output.swf");
        EXPECT_EQ(movie.frames, 20 + 1 * (32 + 2 * 50));
        EXPECT_EQ(movie.pictures.size(), 2u);
        EXPECT_EQ(Read(folder + "/Sample Show.htm"), convert::PlayerPageText());
    }
}

TEST(Wizard, AFailedExportShowsItsMessageAndLeavesTheResultCommandsOff) {
    Home home;
    TempDir work;
    const std::string deck = work / "notes.ppt";
    std::ofstream(deck) << "not a presentation\n";
    RecordingMessageSink messages;
    auto window = MakeWindow(messages);
    window->txtHelpFile->setText(QString::fromStdString(deck));
    window->txtOutput->setText(QString::fromStdString(work.path()));
    window->cmdNext->click();
    window->cmdNext->click();
    const QString before = window->lblStage->text();
    Convert(*window);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].toStdString(), std::string(convert::kExportFailedMessage));
    // What the office said about the file, behind "Show Details...".
    EXPECT_TRUE(messages.details[0].startsWith("exporting the slides: Cannot open '"))
        << messages.details[0].toStdString();
    EXPECT_TRUE(messages.details[0].contains("notes.ppt")) << messages.details[0].toStdString();
    EXPECT_EQ(window->lblStage->text(), before);
    EXPECT_FALSE(window->cmdViewRtf->isEnabled());
    EXPECT_FALSE(window->cmdOpenFolder->isEnabled());
    EXPECT_EQ(Read(work / "notes.htm"), convert::PlayerPageText());
    EXPECT_FALSE(fs::exists(work / "output.swf"));
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace tevrano::app
