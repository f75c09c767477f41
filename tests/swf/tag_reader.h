// A small reader of saved movies for the tests: the header's length and the tags, by the
// library's own names.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "swf/format.h"
#include "swf/movie.h"

namespace tevrano::swf {
// Names the tag in test messages.
inline void PrintTo(TagCode code, std::ostream* os) {
    *os << "tag " << static_cast<int>(code);
}
}  // namespace tevrano::swf

namespace swf = tevrano::swf;

namespace swftest {

using Bytes = std::vector<uint8_t>;
using swf::TagCode;

struct Tag {
    TagCode code;
    Bytes body;
};

inline uint16_t u16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Tags of an uncompressed movie (or of a sprite's body) from `pos`, through the End tag.
inline std::vector<Tag> tagsOf(const Bytes& b, size_t pos) {
    std::vector<Tag> out;
    while (pos + 2 <= b.size()) {
        uint16_t h = u16(b, pos);
        pos += 2;
        uint32_t len = h & 0x3f;
        if (len == 0x3f) {
            len = b[pos] | (b[pos + 1] << 8) | (b[pos + 2] << 16) | (uint32_t(b[pos + 3]) << 24);
            pos += 4;
        }
        out.push_back(
            Tag{static_cast<TagCode>(h >> 6), Bytes(b.begin() + pos, b.begin() + pos + len)});
        pos += len;
        if (out.back().code == TagCode::End) {
            break;
        }
    }
    return out;
}

// Where the first tag of an uncompressed movie starts: after the signature, the stage
// rectangle, the frame rate and the frame count.
inline size_t bodyStart(const Bytes& b) {
    int nbits = b[8] >> 3;
    return 8 + (5 + 4 * nbits + 7) / 8 + 4;
}

inline std::vector<Tag> movieTags(const swf::Movie& m) {
    Bytes b = m.bytes(-1);
    return tagsOf(b, bodyStart(b));
}

inline std::vector<TagCode> codes(const std::vector<Tag>& tags) {
    std::vector<TagCode> c;
    for (const Tag& t : tags) {
        c.push_back(t.code);
    }
    return c;
}

}  // namespace swftest
