// A movie played into a video: the slideshow as a viewer sees it, every halt held for a while
// and then the play button pressed.
//
// The movie is played twice. The first time only steps it, to lay out the video: every step
// that shows a new picture is a frame of 1 / (frame rate) seconds, steps that show the same
// picture as the one before lengthen that frame (a variable frame rate), and a halt is one
// frame of `holdSeconds`, a key frame, after which the topmost button is pressed. The second
// time plays it the same way while threads draw the frames (one per core) and convert them
// for the encoder, which takes them in order on the calling thread: the encoder is the limit.
//
// The frame may show part of the stage at another scale, leave the buttons out, and cut the
// still stretches short (RecordingSettings). Every hold ends a chapter: chapter i runs from the end
// of hold i - 1 (from the start for the first) to the end of hold i, titled by slideTitles[i]
// ("Slide <i + 1>" beyond them). With titles, the video ends with the hold of the halt that has the
// last title; without them, or when the movie ends first, where the movie ends: on its last frame
// with everything halted, before it starts over, or at a halt with no button to press.
#pragma once

#include <QColor>
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "player/Player.h"
#include "video/VideoEncoder.h"

namespace tevrano::video {

// A recording ended by a stop: nothing was written.
class VideoStopped : public VideoError {
  public:
    VideoStopped() : VideoError("The video was stopped") {}
};

struct RecordedSlide {
    std::string title;
    double start = 0;  // seconds
    double end = 0;
};

struct RecordingSettings {
    std::string moviePath;
    std::string videoPath;  // .mp4 or .webm (VideoFormatForPath)
    double holdSeconds = 3;
    std::vector<std::string> slideTitles;
    // Slide i's speaker notes (UTF-8, lines ended by "\n"; empty: none) are the video's
    // captions through its chapter.
    std::vector<std::string> slideNotes{};
    int drawingThreads = 0;  // 0: one per core, fewer for large frames
    // The video's parts, each drawn and encoded beside the others (VideoSettings::parts),
    // split after holds of a second or more near even shares of the frames. 0: for an H.264
    // video of frames of no more pixels than 720p's, one part for every five cores (at most
    // three) of at least 200 frames each; otherwise one. 1 to 4: that many wherever there are
    // such holds.
    int parts = 0;
    // The video's frame: what of the stage it shows at which size, with or without buttons
    // (player::FrameView; by default the whole stage at its own size, as it is).
    player::FrameView view{};
    // Above 0: the longest that the video stays still but at a halt, in seconds. Steps that
    // look the same in the frame (the view drawn at a quarter of its size, to within the
    // noise of compressed pictures) as the one before are one still frame, cut to at most this
    // long; the halts' holds stay whole.
    double longestStill = 0;
    // Pictures drawn in place of the movie's, from its first (MoviePlayer::ReplacePicture);
    // each is drawn when a frame first shows it and let go when none does any more, so that
    // few are held at once.
    std::vector<player::PictureStandIn> pictures{};
    // Called with the slides' times once every frame is encoded, just before the video
    // lands: for files that are to land with it (written now, landed once RecordVideo
    // returns). What it throws leaves the video as it was.
    std::function<void(const std::vector<RecordedSlide>&)> beforeLanding{};
    // The movie at moviePath, when the caller has read it already: it is not read again.
    std::shared_ptr<const swf::Movie> movie{};
};

struct Recording {
    int width = 0;  // the video's frame
    int height = 0;
    QColor background;
    std::vector<RecordedSlide> slides;
    QImage firstHold;         // the frame held at the first halt (none without a halt)
    std::int64_t steps = 0;   // the movie's frames played
    std::int64_t frames = 0;  // the video's frames
    double seconds = 0;       // the video's length
    std::int64_t bytes = 0;   // the video's size
};

// The longest a movie may go without a halt, in its own frames: ten minutes at 31 a second.
inline constexpr std::int64_t kLongestWithoutHalt = 31 * 600;

// The shortest and longest hold, in seconds.
inline constexpr double kShortestHold = 0.1;
inline constexpr double kLongestHold = 3600;
// Throws VideoError for a hold out of that range: "A slide is held for 0.1 to 3600 seconds,
// not 0".
void CheckHold(double seconds);

// Records the movie into the video, which replaces the file at videoPath only when whole.
// `progress` hears (frames encoded, frames in all) after every frame. Throws
// player::PlayerError for a movie that cannot be played, VideoError for a video that cannot
// be made (a hold out of range, a missing encoder, a movie that never halts), FileSystemError
// for a file that cannot be written, and VideoStopped when `stop` was asked; on each of them
// the file at videoPath stays as it was.
Recording RecordVideo(const RecordingSettings& settings,
                      const std::function<void(std::int64_t, std::int64_t)>& progress = {},
                      std::stop_token stop = {});

}  // namespace tevrano::video
