// The video's HTML5 page, "<video name>.video.htm" beside the video, and its poster
// "<video name>.poster.jpg" (for "Talk.mp4": "Talk.video.htm" and "Talk.poster.jpg").
//
// The page shows the video filling the window on the stage colour, above a bar, and plays it
// as the slideshow plays: it halts at every slide (on the held frame, where the movie shows
// its play button) and goes on at a click or tap on the stage, Space, Enter, Right or
// PageDown; Left or PageUp goes back one slide. The bar has the counter ("3 / 29"), the
// slide's title, buttons for the previous and the next slide, and full screen. Screen readers hear
// "Slide 3 of 29: <title>" at every halt.
//
// A video that cannot be played (missing, empty, not a video the browser plays), breaks off
// (a decoding or reading error) or is cut short (a halt whose held frame never comes, or an
// end before the last slide's halt) stops the page: a message on the stage names the video
// and what is wrong, with the browser's own words where it gives any, and the buttons, keys
// and clicks take no more steps.
//
// It works opened from disk and from any web server, in every current browser, on phones
// (inline and muted, so that it may start by itself), with nothing from the network (its
// content security policy allows its own files only) and no WebAssembly. The slides come
// from a WebVTT chapter track, one cue a slide, ending where its hold ends. The track lies in
// the page itself, as a data: address: a browser refuses a track file beside a page opened
// from disk (file: addresses are each an origin of their own), and data: addresses it takes.
#pragma once

#include <string>
#include <vector>

namespace tevrano::video {

// A hyperlink of a slide: its address and its area in fractions of the slide's width and
// height from its top-left corner.
struct VideoPageLink {
    std::string url;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

struct VideoPageSlide {
    std::string title;    // UTF-8, on one line
    double start = 0;     // seconds: where the slide's chapter starts (its transition)
    double end = 0;       // seconds: where its hold ends
    std::string text{};   // UTF-8, its lines ended by "\n": the slide's title and body
    std::string notes{};  // UTF-8, the same way: its speaker notes, shown as its captions
    std::vector<VideoPageLink> links{};
};

// Where the slide lies in the video's frame, in fractions of the frame from its top-left
// corner.
struct VideoSlideArea {
    double left = 0;
    double top = 0;
    double width = 1;
    double height = 1;
};

struct VideoPageContent {
    std::string title;      // the page's title: the presentation's name
    std::string videoPath;  // the video; the page links it by its file name
    int width = 0;          // the video's size in pixels
    int height = 0;
    unsigned background = 0x333333;  // the stage colour, 0xRRGGBB
    double hold = 3;                 // seconds: every slide's hold, at the end of its chapter
    VideoSlideArea slideArea;        // where the links and the play button lie
    std::vector<VideoPageSlide> slides;
};

// The video's path without its extension, and ".video.htm" / ".poster.jpg" / ".vtt".
std::string VideoPagePath(const std::string& videoPath);
std::string VideoPosterPath(const std::string& videoPath);
std::string VideoCaptionsPath(const std::string& videoPath);

// True for an address that the page opens: one of http:, https: or mailto: (in any case),
// without blanks or control characters. The page lists any other as text.
bool IsOpenableLink(const std::string& url);

// True when a slide has speaker notes: then the video and its page have captions.
bool HasCaptions(const std::vector<VideoPageSlide>& slides);

// The captions: "WEBVTT", then a cue for every slide with notes, numbered by its slide,
// shown through the slide's chapter (its times as the chapter track's), its notes' lines as
// the cue's lines with &, < and > as WebVTT writes them. For a deck without notes, only
// "WEBVTT".
std::string CaptionTrackText(const std::vector<VideoPageSlide>& slides);

// The text of a caption cue in WebVTT: lines kept, blanks within a line as one space, &, <
// and > escaped (so that "-->" cannot end a cue's times).
std::string VttCueText(const std::string& text);

// The chapter track: "WEBVTT", then a cue per slide numbered from 1, its times in
// milliseconds rounded up (so that end - hold always lies inside the held frame), its title
// with &, < and > as WebVTT writes them.
std::string ChapterTrackText(const std::vector<VideoPageSlide>& slides);

// The page, HTML5 in UTF-8, every line ended by CR LF. Besides the video it holds every slide's
// words in its markup, for screen readers and search engines: a list of the slides by title
// with their text and links, which its "Slides" button opens (each item goes to its slide);
// its description (the "description" and "og:description" meta tags) is the first slide's
// text, shortened. A slide's openable links (IsOpenableLink) are areas over the video while
// its slide is held, opened in a new tab without an opener or a referrer. With notes
// (HasCaptions) it has the captions track, as a data: address like the chapter track, and a
// "CC" button that shows and hides them. At every halt it shows its own play button at the
// slide's lower-right corner. Everything of the deck is escaped: nothing in it runs as
// markup or script.
std::string VideoPageText(const VideoPageContent& content);

// Writes the page beside the video, replaced whole (TextFile.h). Throws FileSystemError with
// the path and the reason.
void WriteVideoPage(const VideoPageContent& content);

}  // namespace tevrano::video
