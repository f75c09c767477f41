// The movie object model and its writer.
//
// Lengths are in twips (1/20 pixel) as doubles and are rounded to whole twips where they are
// stored; angles are degrees, counter-clockwise as seen on the stage. Objects are shared:
// the same shape, sprite or bitmap may be placed many times and in many timelines; each is
// defined once in a saved movie, before its first placement, after what it depends on.
// Character ids are given at save time, so saving never changes the objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "swf/bitmap.h"
#include "swf/button.h"
#include "swf/character.h"
#include "swf/error.h"
#include "swf/format.h"
#include "swf/shape.h"
#include "swf/sink.h"
#include "swf/sprite.h"
#include "swf/timeline.h"

namespace tevrano::swf {

class Movie {
  public:
    explicit Movie(int version = 6);

    int version() const { return version_; }
    void setRate(double fps);
    double rate() const { return rate_; }
    // Stage size in twips.
    void setDimension(double width, double height);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // The stage's top-left corner in twips: (0, 0) unless a movie read says otherwise.
    int32_t left() const { return left_; }
    int32_t top() const { return top_; }
    void setBackground(Color c);
    bool hasBackground() const { return hasBackground_; }
    Color background() const { return background_; }

    Timeline& timeline() { return *timeline_; }
    const Timeline& timeline() const { return *timeline_; }

    // Writes the movie. level < 0: uncompressed ("FWS"); 0 to 9: zlib at that level ("CWS",
    // SWF 6 and later only; earlier versions are written uncompressed). Returns the number
    // of bytes written. Throws swf::Error when a limit of the format is passed or the sink
    // fails.
    size_t save(Sink& sink, int level) const;
    // Saves to what `path` names, as a write to it would land:
    // - a regular file or a missing name: the movie goes to a temporary file beside it,
    //   renamed over the name once it is whole, so a failed save keeps the earlier file;
    // - a symbolic link: the same for the file it points to (a dangling link's target is
    //   made); the link stays;
    // - a pipe or a character device (a FIFO, /dev/null): the movie is streamed into it,
    //   waiting for a pipe's reader as any writer does;
    // - anything else (a folder, a block device, a socket): refused.
    // Throws swf::Error naming the path and the cause.
    size_t saveFile(const std::string& path, int level) const;
    std::vector<uint8_t> bytes(int level = -1) const;

  private:
    friend class Reader;
    int version_;
    double rate_ = 12;
    int32_t width_ = 320 * kTwipsPerPixel, height_ = 240 * kTwipsPerPixel;
    int32_t left_ = 0, top_ = 0;
    bool hasBackground_ = false;
    Color background_{255, 255, 255, 255};
    std::shared_ptr<Timeline> timeline_;
};

}  // namespace tevrano::swf
