// Reading a movie back into the object model that the writer saves: the header (compressed
// or not), shapes, JPEG pictures, sprites, buttons, placements, removals, actions and the
// background colour. Saving what was read from a movie this library wrote gives the same
// bytes again.
//
// What the model cannot hold (a tag of another kind, a gradient fill, an action other than
// the ones ActionScript compiles) is left out and listed in ReadResult::skipped; so are the
// placements of characters that were left out. A file that is not a movie, is cut short or
// is damaged throws swf::Error naming what is wrong and where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "swf/bits.h"
#include "swf/movie.h"

namespace tevrano::swf {

struct Skipped {
    uint16_t code = 0;  // the tag code, or the action code of a left-out action
    std::string what;   // "DefineText (tag 11)", "action GetURL (0x83)", "a gradient fill"
    std::string where;  // "frame 3", "sprite 5, frame 2", "character 7"
    size_t offset = 0;  // the tag's offset in the (decompressed) file
};

struct ReadResult {
    std::shared_ptr<Movie> movie;
    bool compressed = false;
    // The stage rectangle as the header gives it, in twips; Movie::left(), top(), width()
    // and height() say the same.
    Rect stage;
    std::vector<Skipped> skipped;
};

// The longest movie accepted, after decompression: larger ones are refused before anything
// is allocated for them.
inline constexpr size_t kMaxMovieBytes = size_t(1) << 30;

ReadResult readMovie(const uint8_t* data, size_t size);
// Throws swf::Error naming the path when it cannot be read.
ReadResult readMovieFile(const std::string& path);

// The format's name of a tag code ("DefineShape3"), or "unknown".
const char* tagName(uint16_t code);

}  // namespace tevrano::swf
