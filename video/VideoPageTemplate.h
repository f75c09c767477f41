// The template of the video's page (VideoPage.h): the whole page, HTML, style and script in one,
// with @NAME@ markers where VideoPage.cpp fills in the video, its slides and their words. The
// script keeps to what every current browser has; it finds the video's frames with
// requestVideoFrameCallback where there is one, and looks at every animation frame elsewhere.
#pragma once

namespace tevrano::video {

extern const char* const kVideoPageTemplate;

}  // namespace tevrano::video
