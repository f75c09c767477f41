// The video's page as text: where it and the poster go, the chapter track it carries, and
// what it says of the video (its address, its type, the title, the stage colour and the
// hold). How it plays is the browser test's (tests/video/page.test.mjs).
#include "video/VideoPage.h"

#include <gtest/gtest.h>

#include <string>

#include "../convert/TestUtil.h"

namespace tevrano::video {
namespace {

using test::ReadFile;
using test::TempDir;

// The text of a data: address in the page whose attribute starts with `prefix`, decoded.
std::string DataAddress(const std::string& page, const std::string& prefix) {
    const auto at = page.find(prefix);
    if (at == std::string::npos)
        return {};
    const auto end = page.find('"', at + prefix.size());
    const std::string encoded = page.substr(at + prefix.size(), end - at - prefix.size());
    std::string text;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            text += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            text += encoded[i];
        }
    }
    return text;
}

TEST(VideoPage, ThePageAndThePosterLieBesideTheVideoUnderItsName) {
    struct Case {
        const char* video;
        const char* page;
        const char* poster;
    };
    const Case cases[] = {
        {"/out/Talk.mp4", "/out/Talk.video.htm", "/out/Talk.poster.jpg"},
        {"/out/q3.final.webm", "/out/q3.final.video.htm", "/out/q3.final.poster.jpg"},
        {"/out.d/talk", "/out.d/talk.video.htm", "/out.d/talk.poster.jpg"},
        {"/out/.mp4", "/out/.mp4.video.htm", "/out/.mp4.poster.jpg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VideoPagePath(c.video), c.page);
        EXPECT_EQ(VideoPosterPath(c.video), c.poster);
    }
    EXPECT_EQ(VideoCaptionsPath("/out/q3.final.webm"), "/out/q3.final.vtt");
}

TEST(VideoPage, OnlyHttpHttpsAndMailtoLinksOpen) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/", true},     {"HTTP://EXAMPLE.ORG", true},
        {"mailto:a@example.org", true},     {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},     {"file:///etc/passwd", false},
        {"data:text/html,<b>", false},      {" https://example.org", false},
        {"java\tscript:alert(1)", false},   {"https://exa mple.org", false},
        {"vbscript:msgbox", false},         {"", false},
        {"https\x01://example.org", false}, {"//example.org", false},
    };
    for (const auto& [url, openable] : cases)
        EXPECT_EQ(IsOpenableLink(url), openable) << url;
}

TEST(VideoPage, CaptionsAreTheNotesOfTheSlidesThatHaveThemEscapedThroughTheirChapters) {
    std::vector<VideoPageSlide> slides = {
        {"One", 0, 3.5},
        {"Two", 3.5, 7},
        {"Three", 7, 10.25},
    };
    EXPECT_FALSE(HasCaptions(slides));
    EXPECT_EQ(CaptionTrackText(slides), "WEBVTT\n");
    slides[0].notes = "First --> second\n<b>&  bold</b>";
    slides[2].notes = "\xF0\x9E\xA4\x80 notes";
    EXPECT_TRUE(HasCaptions(slides));
    EXPECT_EQ(CaptionTrackText(slides),
              "WEBVTT\n\n1\n00:00:00.000 --> 00:00:03.500\nFirst --&gt; second\n&lt;b&gt;&amp; "
              "bold&lt;/b&gt;\n\n3\n00:00:07.000 --> 00:00:10.250\n\xF0\x9E\xA4\x80 notes\n");
}

TEST(VideoPage, TheSlideListAndTheDescriptionHoldTheDecksWordsEscaped) {
    VideoPageContent content;
    content.title = "Talk";
    content.videoPath = "/out/Talk.mp4";
    content.width = 720;
    content.height = 540;
    VideoPageSlide first{"<script>alert(1)</script>", 0, 3};
    first.text = "<script>alert(1)</script>\n" + std::string(200, 'x') + " \"quoted\" & more";
    first.links = {{"javascript:alert(1)", 0, 0, 1, 1},
                   {"https://example.org/?a=1&b=\"2\"", 0.25, 0.5, 0.125, 0.0625}};
    content.slides = {first, {"@LIST@ @DESCRIPTION@", 3, 6}};
    const std::string page = VideoPageText(content);
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_EQ(page.find("href=\"javascript:"), std::string::npos);
    EXPECT_NE(page.find("<li id=\"slide-1\"><a class=\"go\" href=\"#slide-1\" data-slide=\"0\">"
                        "&lt;script&gt;alert(1)&lt;/script&gt;</a>\r\n<p>&lt;script&gt;alert(1)"
                        "&lt;/script&gt;<br>xxx"),
              std::string::npos);
    EXPECT_NE(page.find("<li>javascript:alert(1)</li>"), std::string::npos);
    EXPECT_NE(page.find("<a class=\"area hidden\" data-slide=\"0\" href=\"https://example.org/"
                        "?a=1&amp;b=&quot;2&quot;\" target=\"_blank\" rel=\"noopener noreferrer\""),
              std::string::npos);
    EXPECT_NE(
        page.find("style=\"left: 25.0000%; top: 50.0000%; width: 12.5000%; height: 6.2500%\""),
        std::string::npos);
    // The second slide's title stands as written: markers are filled in once.
    EXPECT_NE(page.find(">@LIST@ @DESCRIPTION@</a>"), std::string::npos);
    // The description: the first slide's text on one line, its first 155 characters and an
    // ellipsis (at a blank only in the second half).
    EXPECT_NE(page.find("<meta name=\"description\" content=\"&lt;script&gt;alert(1)&lt;/"
                        "script&gt; " +
                        std::string(129, 'x') + "\xE2\x80\xA6\">"),
              std::string::npos);
    // Without notes: no captions track and no CC button.
    EXPECT_EQ(page.find("id=\"captions\""), std::string::npos);
    EXPECT_EQ(page.find("id=\"cc\""), std::string::npos);
}

TEST(VideoPage, TheChapterTrackHasACueASlideInMillisecondsRoundedUpAndItsTitleEscaped) {
    const std::string track = ChapterTrackText({
        {"Welcome", 0, 3.5806451},
        {"Costs <&> gains\n  in   2026 ", 3.5806451, 7.0},
        {"", 7.0, 3725.0001},
    });
    EXPECT_EQ(track,
              "WEBVTT\n"
              "\n1\n00:00:00.000 --> 00:00:03.581\nWelcome\n"
              "\n2\n00:00:03.581 --> 00:00:07.000\nCosts &lt;&amp;&gt; gains in 2026\n"
              "\n3\n00:00:07.000 --> 01:02:05.001\n\n");
}

TEST(VideoPage, ThePageNamesItsOwnFilesOnlyWithTheTrackTitleColourAndHoldInIt) {
    VideoPageContent content;
    content.title = "Q3 <review> & \"more\"";
    content.videoPath = "/out/Q3 review #2.webm";
    content.width = 720;
    content.height = 540;
    content.background = 0x123456;
    content.hold = 2.5;
    content.slides = {{"One", 0, 4}, {"Two", 4, 8}};
    const std::string page = VideoPageText(content);

    EXPECT_NE(page.find("<title>Q3 &lt;review&gt; &amp; &quot;more&quot;</title>"),
              std::string::npos);
    EXPECT_NE(page.find("src=\"Q3%20review%20%232.webm\" poster=\"Q3%20review%20%232.poster.jpg\""),
              std::string::npos);
    EXPECT_NE(page.find("<meta property=\"og:video:type\" content=\"video/webm\">"),
              std::string::npos);
    EXPECT_NE(page.find("background: #123456;"), std::string::npos);
    EXPECT_NE(page.find("var HOLD = 2.5;"), std::string::npos);
    EXPECT_EQ(DataAddress(page, "src=\"data:text/vtt;charset=utf-8,"),
              ChapterTrackText(content.slides));
    // Nothing from elsewhere: no address with a scheme but the track's own data.
    EXPECT_EQ(page.find("://"), std::string::npos);
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
    // Every line ends with CR LF.
    EXPECT_EQ(page.find("\r\n"), page.find('\n') - 1);

    TempDir dir;
    content.videoPath = dir / "Q3.mp4";
    WriteVideoPage(content);
    const std::string written = ReadFile(dir / "Q3.video.htm");
    EXPECT_NE(written.find("<meta property=\"og:video:type\" content=\"video/mp4\">"),
              std::string::npos);
    EXPECT_EQ(written, VideoPageText(content));
}

// Every name is shown as written: what the page fills in is not read again for its markers.
// The page of each title is the page of a plain title with that title, escaped, in its
// places; a video and a slide of that name keep it too.
TEST(VideoPage, ANameHoldingTheFillMarkersIsShownAsWritten) {
    struct Case {
        const char* name;
        const char* shown;    // as HTML writes it
        const char* encoded;  // as an address writes it
    };
    const Case cases[] = {
        {"@HOLD@", "@HOLD@", "%40HOLD%40"},
        {"@TRACK@x", "@TRACK@x", "%40TRACK%40x"},
        {"@TITLE@", "@TITLE@", "%40TITLE%40"},
        {"@VIDEO@ & @POSTER@", "@VIDEO@ &amp; @POSTER@", "%40VIDEO%40%20%26%20%40POSTER%40"},
        {"@BACKGROUND@@WIDTH@@HEIGHT@@TYPE@", "@BACKGROUND@@WIDTH@@HEIGHT@@TYPE@",
         "%40BACKGROUND%40%40WIDTH%40%40HEIGHT%40%40TYPE%40"},
        {"a@b@c @", "a@b@c @", "a%40b%40c%20%40"},
        {"@@HOLD@@", "@@HOLD@@", "%40%40HOLD%40%40"},
    };
    auto pageOf = [](const std::string& title, const std::string& video) {
        VideoPageContent content;
        content.title = title;
        content.videoPath = "/out/" + video + ".mp4";
        content.width = 320;
        content.height = 240;
        content.hold = 3;
        content.slides = {{video, 0, 4}, {"Two", 4, 8}};
        return VideoPageText(content);
    };
    const std::string plain = pageOf("Plain", "talk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = plain;
        for (auto at = expected.find("Plain"); at != std::string::npos;
             at = expected.find("Plain", at + 1))
            expected.replace(at, 5, c.shown);
        const std::string page = pageOf(c.name, "talk");
        EXPECT_NE(page.find(std::string("<title>") + c.shown + "</title>"), std::string::npos);
        EXPECT_EQ(page, expected);

        const std::string named = pageOf("Plain", c.name);
        EXPECT_NE(named.find(std::string("src=\"") + c.encoded + ".mp4\" poster=\"" + c.encoded +
                             ".poster.jpg\""),
                  std::string::npos);
        EXPECT_NE(named.find("var HOLD = 3;"), std::string::npos);
        EXPECT_EQ(DataAddress(named, "src=\"data:text/vtt;charset=utf-8,"),
                  ChapterTrackText({{c.name, 0, 4}, {"Two", 4, 8}}));
    }
}

}  // namespace
}  // namespace tevrano::video
