/*
 * Builds the HTML page that goes with a slideshow video, and the WebVTT text of its chapters and
 * speaker notes. VideoPageText turns the content into one string per marker (slide list, link
 * areas, tracks, description, numbers), and Filled puts them into the page template. Filled
 * inserts values as they are, so the code that makes a value has to escape it for the place it
 * lands in. The page, poster and captions files get their names from the video's path, through
 * Stem. The functions share no state, and just WriteVideoPage touches the disk.
 */
#include "video/VideoPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "support/Text.h"
#include "support/TextFile.h"
#include "video/VideoEncoder.h"
#include "video/VideoPageTemplate.h"

namespace tevrano::video {
namespace {

// The path without the extension of its file name.
std::string Stem(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot counts as an extension's only inside the file name and not as its first character:
    // "a.b/clip" and "a/.mp4" come back whole, while "a/clip.mp4" gives "a/clip".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return path;
    return path.substr(0, dot);
}

std::string FileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "hh:mm:ss.ttt", rounded up to the millisecond.
std::string VttTime(double seconds) {
    // Rounding up keeps a cue from starting before its slide does: 2.0004 s becomes 2001 ms. The
    // 1e-6 absorbs floating-point noise, so that a product a hair above 2000 stays 2000 instead of
    // becoming 2001.
    const long long ms = static_cast<long long>(std::ceil(seconds * 1000 - 1e-6));
    char text[32];
    // Minutes and seconds wrap at 60, hours don't: 3723004 ms gives "01:02:03.004".
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return text;
}

// A title as one line of WebVTT cue text.
std::string CueText(const std::string& title) {
    std::string out;
    bool blank = false;
    for (const char c : title) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            // A run of white space is only remembered here and written as one space before the
            // next visible character. So leading and trailing blanks vanish, and no line break is
            // left to end the cue early.
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        // "&" and "<" would start an entity or a tag in cue text. Escaping ">" also keeps a "-->"
        // in a title from being read as a timing line.
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// The template with every @NAME@ of `values` filled in, in one pass over the template: what
// is filled in is never read again, so a title or a file name holding "@HOLD@" stays as
// written. An "@" that starts no marker of `values` is kept.
std::string Filled(std::string_view page,
                   const std::vector<std::pair<std::string_view, std::string>>& values) {
    std::string out;
    out.reserve(page.size() + 4096);
    std::size_t from = 0;
    for (std::size_t at = page.find('@'); at != std::string_view::npos; at = page.find('@', from)) {
        out.append(page.substr(from, at - from));
        from = at + 1;
        const std::size_t end = page.find('@', at + 1);
        if (end == std::string_view::npos) {
            out += '@';
            continue;
        }
        const std::string_view name = page.substr(at + 1, end - at - 1);
        const auto value = std::find_if(values.begin(), values.end(),
                                        [name](const auto& v) { return v.first == name; });
        // Only the "@" is consumed for an unknown name, so its closing "@" can still open a real
        // marker: in "a@b@TITLE@", "b" is not found, and the search then meets "@TITLE@".
        if (value == values.end()) {
            out += '@';
            continue;
        }
        out += value->second;
        from = end + 1;
    }
    out.append(page.substr(from));
    return out;
}

// A fraction as a percentage for a style, "12.5%".
std::string Percent(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f%%", std::clamp(fraction, 0.0, 1.0) * 100);
    return text;
}

// Text for HTML: escaped, its lines apart as "<br>".
std::string HtmlLines(const std::string& text) {
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = text.find('\n', from);
        // On the last line `end` is npos; the count then runs past the text and substr stops at
        // its end. Each line is escaped before the "<br>" is added, which would otherwise be
        // escaped too.
        out += support::HtmlEscaped(text.substr(from, end - from));
        if (end == std::string::npos)
            return out;
        out += "<br>";
        from = end + 1;
    }
}

// The description: the first slide's text on one line, cut after at most 155 characters at a
// blank, with "…"; its title when it has no text.
std::string Description(const std::vector<VideoPageSlide>& slides) {
    if (slides.empty())
        return {};
    const std::string& source = slides[0].text.empty() ? slides[0].title : slides[0].text;
    constexpr std::size_t kLongest = 155;  // characters
    std::string line;
    std::size_t characters = 0;
    std::size_t lastBlank = std::string::npos;
    for (std::size_t i = 0; i < source.size(); ++i) {
        char c = source[i];
        // Line breaks, tabs and other control characters count as blanks. The cast matters where
        // char is signed: UTF-8 bytes from 0x80 up would be negative and turn into blanks.
        if (static_cast<unsigned char>(c) < ' ')
            c = ' ';
        if (c == ' ' && (line.empty() || line.back() == ' '))
            continue;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. Only the first byte of a
        // character is counted and may trigger the cut, so a character is never split.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            // Reached at the start of the 156th character, so a line of exactly 155 is returned
            // whole, without the ellipsis.
            if (characters == kLongest) {
                // The cut goes back to the last blank only if that lies in the second half of the
                // line, measured in bytes. Otherwise one very long word would leave almost
                // nothing, and the word is cut instead.
                if (lastBlank != std::string::npos && lastBlank > line.size() / 2)
                    line.resize(lastBlank);
                while (!line.empty() && line.back() == ' ')
                    line.pop_back();
                return line + "\xE2\x80\xA6";
            }
            ++characters;
            if (c == ' ')
                lastBlank = line.size();
        }
        line += c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// The list of the slides, an item each: its title as a link to the slide, its text, its
// links (the openable ones as links, the others as text).
std::string SlideList(const std::vector<VideoPageSlide>& slides) {
    std::string out;
    for (std::size_t i = 0; i < slides.size(); ++i) {
        const VideoPageSlide& slide = slides[i];
        const std::string number = std::to_string(i + 1);
        // The ids and fragments count from 1, data-slide from 0, as in LinkAreas; the two must
        // keep the same base to mean the same slide.
        out += "<li id=\"slide-" + number + "\"><a class=\"go\" href=\"#slide-" + number +
               "\" data-slide=\"" + std::to_string(i) + "\">" + support::HtmlEscaped(slide.title) +
               "</a>";
        if (!slide.text.empty())
            out += "\n<p>" + HtmlLines(slide.text) + "</p>";
        if (!slide.links.empty()) {
            out += "\n<ul>";
            for (const VideoPageLink& link : slide.links) {
                const std::string shown = support::HtmlEscaped(link.url);
                // A link that fails the test stays readable but gets no href, so that a
                // "javascript:" address can't be run by a click.
                if (IsOpenableLink(link.url)) {
                    out += "<li><a href=\"" + shown +
                           "\" target=\"_blank\" rel=\"noopener noreferrer\">" + shown +
                           "</a></li>";
                } else {
                    out += "<li>" + shown + "</li>";
                }
            }
            out += "</ul>";
        }
        out += "</li>\n";
    }
    return out;
}

// The link areas over the frame: every openable link of every slide, shown while its slide is
// held.
std::string LinkAreas(const std::vector<VideoPageSlide>& slides) {
    std::string out;
    for (std::size_t i = 0; i < slides.size(); ++i) {
        for (const VideoPageLink& link : slides[i].links) {
            // An area without width or height could not be clicked; its link still appears in
            // SlideList.
            if (!IsOpenableLink(link.url) || link.width <= 0 || link.height <= 0)
                continue;
            const std::string shown = support::HtmlEscaped(link.url);
            out += "<a class=\"area hidden\" data-slide=\"" + std::to_string(i) + "\" href=\"" +
                   shown + "\" target=\"_blank\" rel=\"noopener noreferrer\" title=\"" + shown +
                   "\" aria-label=\"" + shown + "\" style=\"left: " + Percent(link.left) +
                   "; top: " + Percent(link.top) + "; width: " + Percent(link.width) +
                   "; height: " + Percent(link.height) + "\"></a>\n";
        }
    }
    return out;
}

std::string ColourText(unsigned rgb) {
    // Exactly "#", six digits and the ending null. The mask drops the bits above the 24 of the
    // colour, which would need more digits: 0xff102030 gives "#102030".
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", rgb & 0xffffffu);
    return text;
}

std::string NumberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

}  // namespace

// "talks/intro.mp4" gives "talks/intro.video.htm", in the same folder as the video.
std::string VideoPagePath(const std::string& videoPath) {
    return Stem(videoPath) + ".video.htm";
}

std::string VideoPosterPath(const std::string& videoPath) {
    return Stem(videoPath) + ".poster.jpg";
}

std::string VideoCaptionsPath(const std::string& videoPath) {
    return Stem(videoPath) + ".vtt";
}

// Decides which addresses may become an href. Blanks and control characters anywhere refuse the
// address, so it must arrive already encoded; an empty one has no scheme and is refused too.
bool IsOpenableLink(const std::string& url) {
    for (const char c : url) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            return false;
    }
    // Eight characters are enough for the longest scheme tested, "mailto:" with seven, and lower
    // case makes "HTTPS:" match.
    const std::string lower = support::AsciiLower(url.substr(0, 8));
    return lower.rfind("http:", 0) == 0 || lower.rfind("https:", 0) == 0 ||
           lower.rfind("mailto:", 0) == 0;
}

bool HasCaptions(const std::vector<VideoPageSlide>& slides) {
    return std::any_of(slides.begin(), slides.end(),
                       [](const VideoPageSlide& slide) { return !slide.notes.empty(); });
}

// Keeps the line breaks of the text but drops lines that are empty or blank, because an empty line
// ends a cue in WebVTT: "a\n\n b " gives "a\nb". Blank text gives an empty string, which
// CaptionTrackText takes as no cue.
std::string VttCueText(const std::string& text) {
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = text.find('\n', from);
        const std::string line = CueText(text.substr(from, end - from));
        if (!line.empty())
            out += (out.empty() ? "" : "\n") + line;
        if (end == std::string::npos)
            return out;
        from = end + 1;
    }
}

// Cues are numbered by slide, so slides without notes leave gaps: notes on slides 1 and 3 give
// cues 1 and 3.
std::string CaptionTrackText(const std::vector<VideoPageSlide>& slides) {
    std::string text = "WEBVTT\n";
    for (std::size_t i = 0; i < slides.size(); ++i) {
        const std::string cue = VttCueText(slides[i].notes);
        if (cue.empty())
            continue;
        text += "\n" + std::to_string(i + 1) + "\n" + VttTime(slides[i].start) + " --> " +
                VttTime(slides[i].end) + "\n" + cue + "\n";
    }
    return text;
}

// Unlike the captions, every slide gets a cue here, even one with an empty title, so cue n is
// slide n.
std::string ChapterTrackText(const std::vector<VideoPageSlide>& slides) {
    std::string text = "WEBVTT\n";
    for (std::size_t i = 0; i < slides.size(); ++i) {
        text += "\n" + std::to_string(i + 1) + "\n" + VttTime(slides[i].start) + " --> " +
                VttTime(slides[i].end) + "\n" + CueText(slides[i].title) + "\n";
    }
    return text;
}

std::string VideoPageText(const VideoPageContent& content) {
    const std::string videoName = FileName(content.videoPath);
    // Any name that isn't WebM, including one with an unknown extension, is announced as
    // "video/mp4".
    const bool webm = video::VideoFormatForPath(videoName) == video::VideoFormat::WebmVp9;
    const bool captions = HasCaptions(content.slides);
    // The slide's area, within the frame.
    VideoSlideArea area = content.slideArea;
    // Left and top come first because they limit the size: left 0.9 with width 0.5 leaves a width
    // of 0.1. With left in 0 to 1 the upper bound is never below 0, as std::clamp requires.
    area.left = std::clamp(area.left, 0.0, 1.0);
    area.top = std::clamp(area.top, 0.0, 1.0);
    area.width = std::clamp(area.width, 0.0, 1.0 - area.left);
    area.height = std::clamp(area.height, 0.0, 1.0 - area.top);
    // File names are percent-encoded for the URL first, then escaped for the attribute. The tracks
    // are embedded as data URLs, so the page loads no separate .vtt file. Without notes, both the
    // captions track and its button become empty strings.
    const std::string page = Filled(
        kVideoPageTemplate,
        {
            {"TITLE", support::HtmlEscaped(content.title)},
            {"VIDEO", support::HtmlEscaped(support::PercentEncoded(videoName))},
            {"TYPE", webm ? "video/webm" : "video/mp4"},
            {"POSTER", support::HtmlEscaped(
                           support::PercentEncoded(FileName(VideoPosterPath(content.videoPath))))},
            {"WIDTH", std::to_string(content.width)},
            {"HEIGHT", std::to_string(content.height)},
            {"BACKGROUND", ColourText(content.background)},
            {"HOLD", NumberText(content.hold)},
            {"TRACK", "data:text/vtt;charset=utf-8," +
                          support::PercentEncoded(ChapterTrackText(content.slides))},
            {"DESCRIPTION", support::HtmlEscaped(Description(content.slides))},
            {"LIST", SlideList(content.slides)},
            {"AREAS", LinkAreas(content.slides)},
            {"AREA", NumberText(area.left) + ", " + NumberText(area.top) + ", " +
                         NumberText(area.width) + ", " + NumberText(area.height)},
            {"CAPTIONS", captions ? "<track id=\"captions\" kind=\"captions\" label=\"Speaker "
                                    "notes\" src=\"data:text/vtt;charset=utf-8," +
                                        support::PercentEncoded(CaptionTrackText(content.slides)) +
                                        "\">\n"
                                  : std::string()},
            {"CCBUTTON", captions ? "<button id=\"cc\" type=\"button\" aria-pressed=\"false\" "
                                    "aria-label=\"Speaker notes as captions\">CC</button>\n"
                                  : std::string()},
        });
    return support::WithCrLf(page);
}

// Writes the page alone. The poster is merely named in it, so the caller has to see that an image
// exists at VideoPosterPath.
void WriteVideoPage(const VideoPageContent& content) {
    support::WriteWholeFile(VideoPagePath(content.videoPath), VideoPageText(content));
}

}  // namespace tevrano::video
