// The web player: Ruffle copied into "<output>/ruffle/", "<base name>.player.htm" beside the
// page, what the option changes in the output folder (and what it leaves alone without it),
// and the cases it refuses.
#include "convert/WebPlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "convert/ConversionDriver.h"
#include "convert/PlayerPage.h"
#include "preview/RufflePage.h"
#include "support/FileSystem.h"

namespace tevrano::convert {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Every file below `folder`, as "name" or "sub/name" (links as they are, not followed).
std::set<std::string> Listing(const std::string& folder) {
    // Folders count as entries too, so "ruffle" itself is listed beside "ruffle/ruffle.js".
    // Comparing the whole set fails on an unexpected name as well as on a missing one.
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

// Each test starts with two fresh folders: "ruffle" is the source to copy from, "out" the output
// folder. TempDir's "/" yields a string, so `out / "ruffle/" + name` first joins the folder and
// then appends the name.
class WebPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(ruffle / "ruffle.js", "// player\n");
        WriteFile(ruffle / "core.ruffle.1.js", "// chunk\n");
        // The length 4 is passed because the text starts with a zero byte; without it the string
        // would end there and be empty. With the 300000 further bytes the file has 300004, so a
        // copy that stops at a zero byte or after a first small block differs from it.
        WriteFile(ruffle / "1a2b.wasm", std::string("\0asm", 4) + std::string(300000, '\x01'));
        WriteFile(ruffle / "LICENSE_MIT", "MIT\n");
        // The movie must already be there, as the page only refers to it; the listings expect it
        // to stay beside the new files.
        WriteFile(out / "output.swf", "FWS");
    }
    TempDir ruffle;
    TempDir out;
};

TEST_F(WebPlayerTest, CopiesRuffleAndWritesThePlayerPage) {
    // The presentation is never created: only its name matters here. The base name ends at the
    // first dot, so "deck.final.ppt" gives "deck" and not "deck.final".
    WriteWebPlayer("/talks/deck.final.ppt", out.path(), ruffle.path());
    EXPECT_EQ(Listing(out.path()),
              (std::set<std::string>{"output.swf", "deck.player.htm", "ruffle", "ruffle/ruffle.js",
                                     "ruffle/core.ruffle.1.js", "ruffle/1a2b.wasm",
                                     "ruffle/LICENSE_MIT"}));
    // The contents are compared byte by byte, which for the .wasm file includes its leading zero
    // byte.
    for (const char* name : {"ruffle.js", "core.ruffle.1.js", "1a2b.wasm", "LICENSE_MIT"})
        EXPECT_EQ(ReadFile(out / "ruffle/" + name), ReadFile(ruffle / name)) << name;
    EXPECT_EQ(ReadFile(out / "deck.player.htm"), WebPlayerPageText("deck"));
    EXPECT_EQ(WebPlayerPagePath("/talks/deck.final.ppt", "/out"), "/out/deck.player.htm");
}

// A group's shared folder (set-group-ID, group-writable) with the group's umask: what the web
// player makes there, every member may replace.
TEST_F(WebPlayerTest, WhatItMakesFollowsTheUmask) {
    ::chmod(out.path().c_str(), 02775);
    // The sources get 0644 so that a copy taking over its source's mode would show: the copies are
    // expected to be 0664.
    for (const char* name : {"ruffle.js", "core.ruffle.1.js", "1a2b.wasm", "LICENSE_MIT"})
        ::chmod((ruffle / name).c_str(), 0644);
    // The umask belongs to the whole process, so it is changed just around the call and put back
    // before the checks.
    const mode_t old = ::umask(002);
    WriteWebPlayer("/talks/deck.ppt", out.path(), ruffle.path());
    ::umask(old);
    // A new folder asks for 0777, which the umask 002 cuts to 0775; the set-group-ID bit comes
    // from the parent, giving 02775. A new file asks for 0666 and ends as 0664.
    EXPECT_EQ(test::ModeOf(out / "ruffle"), 02775u);
    for (const char* name : {"ruffle.js", "core.ruffle.1.js", "1a2b.wasm", "LICENSE_MIT"})
        EXPECT_EQ(test::ModeOf(out / "ruffle/" + name), 0664u) << name;
}

TEST_F(WebPlayerTest, ThePage) {
    // The name holds both angle brackets, an ampersand and double quotes, which would break the
    // title or be read as markup if they went in unescaped.
    const std::string page = WebPlayerPageText("Q3 <review> & \"notes\"");
    // Searching backwards from position 0 can match at the very start only, so this is a "starts
    // with" test.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n", 0),
              0u);
    EXPECT_NE(page.find("<title>Q3 &lt;review&gt; &amp; &quot;notes&quot;</title>\r\n"),
              std::string::npos);
    // Ruffle's settings, then Ruffle from the folder beside the page; the movie by its name.
    EXPECT_NE(page.find(preview::RuffleScriptElements("ruffle/ruffle.js") + "\r\n</head>"),
              std::string::npos);
    EXPECT_NE(page.find("<embed src=\"output.swf\" type=\"application/x-shockwave-flash\""),
              std::string::npos);
    // Every line ends with CR LF.
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] == '\n') {
            // The test i > 0 keeps page[i - 1] inside the text when the very first character is a
            // line feed. The assertion stops the test at the first bad line instead of reporting
            // every one.
            ASSERT_TRUE(i > 0 && page[i - 1] == '\r') << i;
        }
    }
    // Nine characters are the seven of the closing element and the CR LF, so nothing may follow
    // the last line.
    EXPECT_EQ(page.substr(page.size() - 9), "</html>\r\n");
}

TEST_F(WebPlayerTest, ReplacesOldFilesAndKeepsOthers) {
    fs::create_directories(out / "ruffle");
    WriteFile(out / "ruffle/ruffle.js", "// an older player\n");
    // A name that Ruffle's folder does not have: the copy may replace its own names but must not
    // empty the folder first.
    WriteFile(out / "ruffle/notes.txt", "mine\n");
    WriteFile(out / "deck.player.htm", "old page");
    // A link at a copy's name is replaced, not written through.
    WriteFile(out / "elsewhere.js", "keep\n");
    fs::create_symlink(out / "elsewhere.js", out / "ruffle/core.ruffle.1.js");

    WriteWebPlayer("/talks/deck.ppt", out.path(), ruffle.path());
    EXPECT_EQ(ReadFile(out / "ruffle/ruffle.js"), "// player\n");
    EXPECT_EQ(ReadFile(out / "ruffle/notes.txt"), "mine\n");
    // Writing to the name would follow the link and overwrite elsewhere.js. The three checks
    // belong together: the link is gone, the name holds the new chunk, and the link's old target
    // is unchanged.
    EXPECT_FALSE(fs::is_symlink(out / "ruffle/core.ruffle.1.js"));
    EXPECT_EQ(ReadFile(out / "ruffle/core.ruffle.1.js"), "// chunk\n");
    EXPECT_EQ(ReadFile(out / "elsewhere.js"), "keep\n");
    EXPECT_EQ(ReadFile(out / "deck.player.htm"), WebPlayerPageText("deck"));
    // No temporary file is left behind.
    for (const std::string& name : Listing(out.path()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(WebPlayerTest, ConversionsIntoOneFolderAtOnceEachWriteIt) {
    // Two conversions of one folder reach the missing "ruffle" at the same moment: both see
    // it missing, one of them makes it.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string output = out / ("round" + std::to_string(round));
        fs::create_directory(output);
        std::atomic<int> arrived{0};
        std::string failures[2];
        std::vector<std::thread> conversions;
        for (int c = 0; c < 2; ++c) {
            // The index is captured by value because the loop goes on changing it; the rest is
            // captured by reference and outlives the threads, which are joined within the round.
            conversions.emplace_back([&, c] {
                ++arrived;
                // Each thread counts itself in and spins until both have arrived, so that the two
                // calls start as close together as possible.
                while (arrived.load() < 2) {
                }
                try {
                    WriteWebPlayer("/talks/deck.ppt", output, ruffle.path());
                } catch (const support::FileSystemError& e) {
                    // An exception leaving a thread's function would end the whole program, so the
                    // message is kept for the main thread. Each thread writes its own element,
                    // which needs no lock.
                    failures[c] = e.what();
                }
            });
        }
        // The messages may be read only after both joins.
        for (std::thread& t : conversions)
            t.join();
        EXPECT_EQ(failures[0], "");
        EXPECT_EQ(failures[1], "");
        EXPECT_EQ(ReadFile(output + "/ruffle/ruffle.js"), ReadFile(ruffle / "ruffle.js"));
    }
}

TEST_F(WebPlayerTest, RefusesARuffleThatIsNoFolderAndAMissingRuffle) {
    TempDir elsewhere;
    const struct {
        const char* what;
        // Puts the obstacle at the name "ruffle" before the call. The last case puts none there
        // and names a source folder that does not exist.
        std::function<void()> make;
        std::string ruffleFolder;
    } cases[] = {
        {"a file", [&] { WriteFile(out / "ruffle", "a file"); }, ruffle.path()},
        {"a link to a folder", [&] { fs::create_symlink(elsewhere.path(), out / "ruffle"); },
         ruffle.path()},
        {"no Ruffle", [] {}, ruffle / "missing"},
    };
    for (const auto& c : cases) {
        // For a link this removes the link itself and not the folder it points to; a missing name
        // is no error.
        fs::remove_all(out / "ruffle");
        c.make();
        EXPECT_THROW(WriteWebPlayer("/talks/deck.ppt", out.path(), c.ruffleFolder),
                     support::FileSystemError)
            << c.what;
        EXPECT_FALSE(fs::exists(out / "deck.player.htm")) << c.what;
        // An empty target shows that nothing was copied through the link.
        EXPECT_TRUE(fs::is_empty(elsewhere.path())) << c.what;
        // Unlike remove_all, this throws on a folder that still has something in it.
        fs::remove(out / "ruffle");
    }
}

TEST_F(WebPlayerTest, AFailedCopyLeavesWhatWasThereAndNoPage) {
    // The rename over a copy's name fails when a folder holds that name.
    fs::create_directories(out / "ruffle/1a2b.wasm");
    // The file inside shows whether the folder survives: clearing the way for the copy by deleting
    // the folder would lose it.
    WriteFile(out / "ruffle/1a2b.wasm/inside", "kept\n");
    EXPECT_THROW(WriteWebPlayer("/talks/deck.ppt", out.path(), ruffle.path()),
                 support::FileSystemError);
    EXPECT_EQ(ReadFile(out / "ruffle/1a2b.wasm/inside"), "kept\n");
    // A page without a complete player beside it would not work, so a failed copy must leave none.
    EXPECT_FALSE(fs::exists(out / "deck.player.htm"));
    for (const std::string& name : Listing(out.path()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// The page phase of a conversion with and without the option.
class PageOnlyHost : public ConversionHost {
  public:
    // The page phase is judged by the files it writes, so the host's calls need no effect.
    void ShowMessage(const std::string&, const std::string&) override {}
    void SetBusy(bool) override {}
    void SetStageCaption(const std::string&) override {}
    void EnableResultCommands() override {}
};

TEST_F(WebPlayerTest, TheConversionWritesItOnlyWhenAsked) {
    PageOnlyHost host;
    ConversionSettings settings;
    // The folder is set for both runs, so the request's webPlayer flag is the one thing that
    // differs between them.
    settings.ruffleFolder = ruffle.path();
    ConversionRequest request;
    request.presentation = "/talks/deck.ppt";
    request.outputFolder = out.path();
    // The flag is left at its default here, which has to mean "no web player". Only the page step
    // runs; the movie is the one from SetUp.
    RealConversionSteps(settings, host).WritePage(request);
    EXPECT_EQ(Listing(out.path()), (std::set<std::string>{"output.swf", "deck.htm"}));
    EXPECT_EQ(ReadFile(out / "deck.htm"), PlayerPageText());

    request.webPlayer = true;
    RealConversionSteps(settings, host).WritePage(request);
    // The ordinary page must have the same text with the option as without it.
    EXPECT_EQ(ReadFile(out / "deck.htm"), PlayerPageText());
    EXPECT_EQ(ReadFile(out / "deck.player.htm"), WebPlayerPageText("deck"));
    EXPECT_EQ(ReadFile(out / "ruffle/ruffle.js"), "// player\n");
}

}  // namespace
}  // namespace tevrano::convert
