// The video of a conversion: the movie that the build wrote, played into "<base name>.mp4"
// beside it (or the file asked for: ".mp4" is H.264, ".webm" VP9), every halt held for a
// while, the slides' titles as its chapters; then beside the video its poster (the first
// slide as the video holds it) and its HTML5 page (VideoPage.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "convert/ConversionHost.h"
#include "office/Presentation.h"
#include "office/SlideTitles.h"

namespace tevrano::convert {

struct VideoRequest {
    bool make = false;
    std::string path;   // empty: "<output folder>/<presentation's base name>.mp4"
    double hold = 3;    // seconds each slide is held
    int height = 1080;  // the frame's (video/VideoSize.h: 720, 1080, 1440 or 2160)
    // The slides' speaker notes as captions: in the video (a subtitle stream), in its page
    // and in "<video name>.vtt" beside it, for a deck that has notes.
    bool captions = true;
};

// The sizes a video is offered in, smallest first: the frame's height and its name ("1080p";
// video/VideoSize.h).
struct VideoSizeChoice {
    int height = 0;
    std::string name;
};
std::vector<VideoSizeChoice> VideoSizeChoices();

// Where the video goes.
std::string VideoPathOf(const VideoRequest& request, const std::string& presentationPath,
                        const std::string& outputFolder);

// Throws video::VideoError when the video cannot be made at all: a file that is neither
// .mp4 nor .webm, a hold out of range, an encoder that the system's libavcodec lacks; and
// FileSystemError when the video, its poster or its page cannot be written where they go (a
// folder that takes no new file, a read-only file or a folder at one of their names).
void CheckVideoRequest(const VideoRequest& request, const std::string& presentationPath,
                       const std::string& outputFolder);

// Plays "<output folder>/output.swf" into the video, then writes the poster and the page,
// each replaced whole. `words`: what the slides say, in order (their titles name the chapters,
// their text and links go into the page; their notes, with captions asked for, become the captions,
// whose ".vtt" file is written before the video lands, so that a failure to write it leaves the old
// video; a deck without notes removes an earlier ".vtt" of the video).
//
// The frame is the slide: the part of the stage where the movie shows the slide (its picture,
// less the bands around a slide of other proportions than the picture's), scaled to a frame
// `request.height` high in the slide's proportions (video::FrameSizeFor), without the
// movie's play buttons, its still stretches but the halts cut to a quarter of a second. With
// `pages` (the slides' PDFs), each slide's picture is drawn from its page at the frame's size
// when the video first shows it; without, the movie's pictures are enlarged, and the slide is
// taken to fill them. The page's link areas and play button sit on the slide, which is the
// whole frame.
//
// Progress goes to `progress` once a frame (ConversionPhase::Video). Throws what
// video::RecordVideo throws (a stop included: video::VideoStopped), video::VideoError naming
// the slide whose page cannot be drawn, and FileSystemError for the poster and the page; a
// failure leaves the video, the poster and the page that were there.
void MakeConversionVideo(const VideoRequest& request, const std::string& presentationPath,
                         const std::string& outputFolder,
                         const std::vector<office::SlideWords>& words,
                         const std::function<void(const ConversionProgress&)>& progress,
                         const office::KeptPages* pages = nullptr);

}  // namespace tevrano::convert
