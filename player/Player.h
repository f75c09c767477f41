// The player of movies: plays a movie read by the movie library (swf/) the way a Flash
// player does, frame by frame, and draws its frames into images. No window: a movie and a
// script of presses go in, frames come out.
//
// What it plays: the display list of the main timeline and of every sprite, each sprite with
// a frame counter of its own; stop, play, gotoAndPlay/gotoAndStop, nextFrame/prevFrame,
// variable assignments and trace in frame and button actions; masks (an item with a clip
// depth clips the items above it up to that depth); buttons, whose hit area takes presses
// and whose condition actions run on the mouse events of a press (roll over, press, release).
// Frames advance one at a time, at the movie's frame rate when the caller keeps time.
//
// How it is used, with frames drawn on many threads while one thread steps:
//
//   MoviePlayer player = MoviePlayer::Open("output.swf");   // PlayerError if refused
//   FrameRenderer renderer(player);            // shared by all drawing threads
//   for (;;) {
//       std::shared_ptr<const PlayerFrame> frame = player.Frame();   // cheap, immutable
//       queue.push(frame);                     // threads: renderer.Draw(*frame) -> QImage
//       if (player.Ended()) break;
//       if (player.Halted()) {                 // nothing changes until a press
//           ... hold the frame, then:
//           player.Press(player.Buttons().front().point);
//       }
//       player.Step();
//   }
//
// Threads: a MoviePlayer belongs to one thread (Step, Press and the queries). The frames it
// hands out are immutable and hold what they show: shapes as painter paths, built once when
// the movie is opened; pictures, decoded by the first draw of a frame that shows them and
// kept while the display or any frame still shows them (so a deck's pictures are not all in
// memory at once, and a picture is decoded again only when it comes back after it was
// gone). Any number of threads may draw frames with one FrameRenderer at the same time,
// while the player goes on stepping.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "swf/actions.h"
#include "swf/movie.h"
#include "swf/reader.h"

namespace tevrano::player {

// A movie that cannot be played: not a movie, damaged (the reader's message with the place
// of the damage), or one the player refuses (a stage of 0 x 0 or larger than
// kMaxStageSide, sprites nested deeper than kMaxNesting, a frame rate of 0).
class PlayerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The largest stage side drawn, in pixels: a frame of 4096 x 4096 is 64 MiB.
inline constexpr int kMaxStageSide = 4096;
// The deepest nesting of sprites and buttons played (frames are drawn by recursion).
inline constexpr int kMaxNesting = 64;

namespace detail {
struct Movie;
struct NodeList;
}  // namespace detail

// What the stage shows at one frame. Immutable; shared by the player and the threads that
// draw it.
class PlayerFrame {
  public:
    // The main timeline's frame, from 1.
    int Number() const { return number_; }
    // True when `other` draws exactly the same picture (the display did not change between
    // them, as during a halt); without `buttons`, the same leaving buttons out (as a
    // FrameRenderer that does not draw them shows them).
    bool SamePicture(const PlayerFrame& other, bool buttons = true) const;

  private:
    friend class MoviePlayer;
    friend class FrameRenderer;
    std::shared_ptr<const detail::Movie> movie_;
    std::shared_ptr<const detail::NodeList> root_;
    int number_ = 1;
};

// A button that takes presses now, in stage pixels.
struct PressableButton {
    QPainterPath hitArea;  // the button's hit shapes, clipped by the masks over it
    QRectF bounds;         // of the hit area
    QPointF point;         // a point inside the hit area, for Press()
    int depth = 0;         // its depth on its timeline
};

// A picture drawn in place of one of the movie's: `draw` makes it when the first frame that
// shows it is drawn, on the thread that draws that frame (what it throws, FrameRenderer::Draw
// throws; a null image shows nothing), and it is kept while frames show it, as the movie's
// pictures are. It covers `area` of the movie's picture, in that picture's pixels (empty: the
// whole picture), whatever its own size: a larger one is drawn sharper.
struct PictureStandIn {
    std::function<QImage()> draw;
    QRectF area;
};

class MoviePlayer {
  public:
    // Reads and prepares the movie at `path`. Throws PlayerError naming the path and the
    // cause.
    static MoviePlayer Open(const std::string& path);
    // Prepares a movie in memory (read by swf::readMovie or built with the library).
    // `skipped`: what the reader left out, for Skipped(). Throws PlayerError.
    explicit MoviePlayer(std::shared_ptr<const swf::Movie> movie,
                         std::vector<swf::Skipped> skipped = {});
    ~MoviePlayer();
    MoviePlayer(MoviePlayer&&) noexcept;
    MoviePlayer& operator=(MoviePlayer&&) noexcept;

    // The stage in whole pixels (a fraction of a pixel is rounded up), its colour, and the
    // frame rate in frames per second.
    QSize StageSize() const;
    QColor Background() const;
    double FrameRate() const;
    // The main timeline's frames.
    int FrameCount() const;
    // What the reader left out of the movie (tags and actions the player does not know).
    const std::vector<swf::Skipped>& Skipped() const;
    // The movie played, as read: for another player of it, without reading it again.
    std::shared_ptr<const swf::Movie> Movie() const;

    // The movie's pictures (its bitmaps), from 0 in the order that its timelines first place
    // them, and the size of each in pixels.
    int PictureCount() const;
    QSize PictureSize(int index) const;
    // Frames made from now on show `standIn` in place of picture `index` (where they show it
    // for the first time, or again after it was gone). Throws PlayerError for a picture the
    // movie does not have.
    void ReplacePicture(int index, PictureStandIn standIn);

    // The frame showing now. The same object until something changes.
    std::shared_ptr<const PlayerFrame> Frame();
    // The main timeline's current frame, from 1.
    int FrameNumber() const;
    // Steps since the start.
    std::int64_t StepCount() const;

    // Advances every playing timeline by one frame and runs the actions of the frames
    // entered, as one tick of a Flash player.
    void Step();
    // A click at a stage point: the pointer moves there (roll out and roll over), the mouse
    // goes down and comes up. The topmost button whose hit area holds the point (within the
    // masks over it) runs the actions of those events' conditions (IdleToOverUp,
    // OverUpToOverDown, OverDownToOverUp) at once; the next Step() shows what they did.
    // Returns whether a button was hit. The pointer stays at the point afterwards, and
    // buttons that come and go under it roll over and out as the frames go by.
    bool Press(QPointF point);

    // Nothing changes until a press: every timeline is stopped or has a single frame.
    bool Halted() const;
    // The movie has played through: the main timeline is on its last frame and every other
    // timeline is halted, or the main timeline has gone from its last frame back to its
    // first. Stepping on starts it over.
    bool Ended() const;
    // The buttons that take a press now, topmost first.
    std::vector<PressableButton> Buttons() const;

    // The main timeline's variables as the actions set them, and every traced value (as
    // text) in order.
    std::map<std::string, swf::Literal> Variables() const;
    const std::vector<std::string>& Traces() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// What a FrameRenderer draws: `area` of the stage, in stage pixels (empty: the whole stage),
// scaled to fill an image of `size` (empty: the area's, rounded up), every shape drawn at that
// scale; what lies outside the area is cut at its edges. Buttons are drawn unless `buttons`
// is false.
struct FrameView {
    QSize size;
    QRectF area;
    bool buttons = true;
};

// Draws frames into images of the stage's size (or of a view of it). Thread-safe: one
// renderer for a movie may draw on any number of threads at once.
class FrameRenderer {
  public:
    explicit FrameRenderer(const MoviePlayer& player, const FrameView& view = {});
    // The size of the images drawn: the stage's, or the view's.
    QSize StageSize() const { return size_; }
    // The frame as an opaque image of that size, QImage::Format_ARGB32_Premultiplied
    // (B, G, R, A in memory on this platform). Antialiased edges. A picture that meets the
    // image's pixels one to one (a stand-in of the view's scale) is copied as it is.
    QImage Draw(const PlayerFrame& frame) const;
    // Draws into `image`, which must be of that size in a format QPainter draws on
    // (ARGB32_Premultiplied is the fastest).
    void Draw(const PlayerFrame& frame, QImage& image) const;

  private:
    QSize size_;
    QColor background_;
    QTransform view_;  // from stage pixels to the image's
    bool buttons_ = true;
};

}  // namespace tevrano::player
