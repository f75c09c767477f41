// The player page: its name, its 14 lines to the byte, and its failures.
#include "convert/PlayerPage.h"

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "support/FileSystem.h"

namespace tevrano::convert {
namespace {

using test::ReadFile;
using test::TempDir;

// The page, byte for byte, with the default host names.
const std::string kExpectedPage =
    "<html>\r\n"
    "<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"; Text / html >\"\r\n"
    "</head>\r\n"
    "<body>\r\n"
    "<center>\r\n"
    "<object\xE3\x80\x80\xE3\x80\x80"
    "classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" "
    "codebase=\"http://download.macromedia.com/pub/shockwave/cabs/Flash/swFlash.cab#3,0,0,0\" "
    "width=100% height=100%>\r\n"
    "<param name=SRC \"value=output.swf\">\r\n"
    "<embed src=\"output.swf\" pluginspage=\"http://www.macromedia.com/shockwave/download/\" "
    "type=\"application/x-shockwave-Flash\" width=100% height=100%>\r\n"
    "</embed>\r\n"
    "</object>\r\n"
    "<body>\r\n"
    "</center>\r\n"
    "</html>\r\n";

TEST(PlayerPage, TheTextIsTheFourteenLinesToTheByte) {
    // Without an argument the default host names are used, and these are the ones written out in
    // the expected text.
    EXPECT_EQ(PlayerPageText(), kExpectedPage);
    int lines = 0;
    // Counts the CR LF pairs of the expected text itself. Stopping one short of the end keeps `i +
    // 1` inside the string, and the last pair is still found.
    for (std::size_t i = 0; i + 1 < kExpectedPage.size(); ++i)
        lines += kExpectedPage[i] == '\r' && kExpectedPage[i + 1] == '\n';
    EXPECT_EQ(lines, 14);
}

TEST(PlayerPage, TheHostNamesAreSettings) {
    // The first name goes into the codebase address and the second into pluginspage.
    const std::string page = PlayerPageText({"dl.example.org", "site.example.org"});
    EXPECT_NE(page.find("codebase=\"http://dl.example.org/pub/shockwave/cabs/Flash/"
                        "swFlash.cab#3,0,0,0\""),
              std::string::npos);
    EXPECT_NE(page.find("pluginspage=\"http://site.example.org/shockwave/download/\""),
              std::string::npos);
    // Neither default host may be left anywhere in the page.
    EXPECT_EQ(page.find("macromedia"), std::string::npos);
}

TEST(PlayerPage, IsNamedAfterThePresentationsBaseName) {
    struct Case {
        const char* presentation;
        const char* output;
        const char* page;
    };
    // The name ends at the first dot of the file name, so "intro.final.ppt" gives "intro.htm".
    // Dots in a folder, as in "/a.b", do not count, and a name without a dot is taken whole.
    // Blanks, quotes, umlauts and a leading dash stay as they are.
    const Case cases[] = {
        {"/talks/intro.final.ppt", "/out", "/out/intro.htm"},
        {"/Talks/Q3 review.ppt", "/Out", "/Out/Q3 review.htm"},
        {"/a.b/deck.final.ppt", "/o", "/o/deck.htm"},
        {"/x/Präsentation \"neu\".ppt", "/o", "/o/Präsentation \"neu\".htm"},
        {"/x/-dash.ppt", "/o", "/o/-dash.htm"},
        {"/x/Talk", "/o", "/o/Talk.htm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayerPagePath(c.presentation, c.output), c.page) << c.presentation;
}

TEST(PlayerPage, AnExistingPageIsReplacedNotAppendedTo) {
    TempDir out;
    // Much longer than the page, so a write that did not cut the old file off would leave a tail
    // of x behind.
    test::WriteFile(out / "deck.htm", std::string(5000, 'x'));
    WritePlayerPage("/somewhere/deck.ppt", out.path());
    EXPECT_EQ(ReadFile(out / "deck.htm"), kExpectedPage);
    // Writing over its own page must give the same bytes, not a second copy after the first.
    WritePlayerPage("/somewhere/deck.ppt", out.path());
    EXPECT_EQ(ReadFile(out / "deck.htm"), kExpectedPage);
}

TEST(PlayerPage, FailuresNameThePageAndTheReason) {
    TempDir out;
    try {
        // The output folder does not exist, and writing the page does not create it.
        WritePlayerPage("/x/deck.ppt", out / "vanished");
        FAIL() << "no failure";
    } catch (const support::FileSystemError& e) {
        EXPECT_NE(std::string(e.what()).find(out / "vanished/deck.htm"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
    }
    test::WriteFile(out / "locked.htm", "keep");
    ::chmod((out / "locked.htm").c_str(), 0444);
    // The page is there but read-only. The write has to fail and leave the old content whole, not
    // emptied or half replaced.
    EXPECT_THROW(WritePlayerPage("/x/locked.ppt", out.path()), support::FileSystemError);
    EXPECT_EQ(ReadFile(out / "locked.htm"), "keep");
}

}  // namespace
}  // namespace tevrano::convert
