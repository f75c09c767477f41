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

struct VideoPageSlide {
    std::string title;  // UTF-8, on one line
    double start = 0;   // seconds: where the slide's chapter starts (its transition)
    double end = 0;     // seconds: where its hold ends
};

struct VideoPageContent {
    std::string title;      // the page's title: the presentation's name
    std::string videoPath;  // the video; the page links it by its file name
    int width = 0;          // the video's size in pixels
    int height = 0;
    unsigned background = 0x333333;  // the stage colour, 0xRRGGBB
    double hold = 3;                 // seconds: every slide's hold, at the end of its chapter
    std::vector<VideoPageSlide> slides;
};

// The video's path without its extension, and ".video.htm" / ".poster.jpg".
std::string VideoPagePath(const std::string& videoPath);
std::string VideoPosterPath(const std::string& videoPath);

// The chapter track: "WEBVTT", then a cue per slide numbered from 1, its times in
// milliseconds rounded up (so that end - hold always lies inside the held frame), its title
// with &, < and > as WebVTT writes them.
std::string ChapterTrackText(const std::vector<VideoPageSlide>& slides);

// The page, HTML5 in UTF-8, every line ended by CR LF.
std::string VideoPageText(const VideoPageContent& content);

// Writes the page beside the video, replaced whole (TextFile.h). Throws FileSystemError with
// the path and the reason.
void WriteVideoPage(const VideoPageContent& content);

}  // namespace tevrano::video
