/*
 * Checks that a JPEG is of a kind the movie can show and finds its size and true length, without
 * decoding the picture. readJpeg() walks the file marker by marker: it reads the frame header,
 * steps over other segments by their length, and searches through scan data for the next marker.
 * It returns at the end-of-image marker, and only if a frame header and a scan came before it.
 * Each problem ends in fail(), which throws.
 */
#include "swf/jpeg.h"

#include <cstring>
#include <string>

#include "swf/error.h"

namespace tevrano::swf {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw Error("JPEG: " + what);
}

// Gives the reason to refuse a frame type, or null for any other marker. C0 and C1 therefore pass,
// and so does C4, which holds Huffman tables and is no frame.
const char* frameKind(uint8_t marker) {
    switch (marker) {
        case 0xC2:
            return "progressive JPEG is not supported (only baseline pictures can be shown)";
        case 0xC3:
            return "lossless JPEG is not supported (only baseline pictures can be shown)";
        case 0xC5:
        case 0xC6:
        case 0xC7:
            return "hierarchical JPEG is not supported (only baseline pictures can be shown)";
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCD:
        case 0xCE:
        case 0xCF:
            return "arithmetic-coded JPEG is not supported (only baseline pictures can be shown)";
        default:
            return nullptr;
    }
}

}  // namespace

JpegInfo readJpeg(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) {
        fail("not a JPEG file (it does not start with the start-of-image marker)");
    }
    JpegInfo info;
    bool haveFrame = false;
    bool haveScan = false;
    size_t pos = 2;
    for (;;) {
        if (pos >= size) {
            fail("the file is truncated (no end-of-image marker)");
        }
        // At the top of each turn pos must stand on the 0xFF that begins a marker.
        if (data[pos] != 0xFF) {
            fail("damaged file: expected a marker at byte " + std::to_string(pos));
        }
        // Any number of 0xFF bytes may come before the marker code, so the whole run is skipped.
        while (pos < size && data[pos] == 0xFF) {
            ++pos;  // fill bytes
        }
        if (pos >= size) {
            fail("the file is truncated (no end-of-image marker)");
        }
        uint8_t marker = data[pos++];
        if (marker == 0xD9) {
            if (!haveFrame || !haveScan) {
                fail("the file holds no picture data");
            }
            // pos is already past the marker: with D9 at index 999 the length is 1000, and bytes
            // after it are not counted.
            info.length = pos;
            return info;
        }
        if (marker == 0xD8) {
            fail("damaged file: a second start-of-image marker");
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;  // markers without a segment
        }
        if (marker == 0x00) {
            fail("damaged file: stray data at byte " + std::to_string(pos - 2));
        }
        if (pos + 2 > size) {
            fail("the file is truncated (inside a segment header)");
        }
        // Big-endian, and it counts its own two bytes, so less than 2 is impossible and the
        // payload is len - 2.
        size_t len = (size_t(data[pos]) << 8) | data[pos + 1];
        if (len < 2) {
            fail("damaged file: bad segment length at byte " + std::to_string(pos));
        }
        // Once this holds, seg can be read up to segLen without further checks against size.
        if (pos + len > size) {
            fail("the file is truncated (a segment runs past the end)");
        }
        const uint8_t* seg = data + pos + 2;
        size_t segLen = len - 2;
        if (const char* bad = frameKind(marker)) {
            fail(bad);
        }
        if (marker == 0xC0 || marker == 0xC1) {
            if (haveFrame) {
                fail("damaged file: more than one frame header");
            }
            // The six fixed bytes are precision, height, width and component count; they must be
            // there before they are read.
            if (segLen < 6) {
                fail("damaged file: short frame header");
            }
            int precision = seg[0];
            int height = (seg[1] << 8) | seg[2];
            int width = (seg[3] << 8) | seg[4];
            int components = seg[5];
            if (precision != 8) {
                fail(std::to_string(precision) +
                     "-bit samples are not supported (only 8-bit pictures can be shown)");
            }
            // Three bytes follow per component: 9 in all for greyscale, 15 for colour.
            if (segLen != 6 + 3 * size_t(components)) {
                fail("damaged file: frame header length does not match its components");
            }
            if (components != 1 && components != 3) {
                fail("pictures with " + std::to_string(components) +
                     " colour components are not supported (only greyscale and colour)");
            }
            if (width == 0) {
                fail("damaged file: the picture has a width of 0");
            }
            if (height == 0) {
                fail("pictures whose height is given after the data (DNL) are not supported");
            }
            info.width = width;
            info.height = height;
            info.components = components;
            haveFrame = true;
        } else if (marker == 0xDA) {
            if (!haveFrame) {
                fail("damaged file: picture data before the frame header");
            }
            haveScan = true;
            // Skips the scan header, so that the search starts in the coded data.
            pos += len;
            // Entropy-coded data runs to the next marker that is neither a stuffed zero nor
            // a restart marker.
            for (;;) {
                // If pos equals size, the search covers nothing and the file counts as truncated.
                const void* ff = std::memchr(data + pos, 0xFF, size - pos);
                if (!ff) {
                    fail("the file is truncated (no end-of-image marker)");
                }
                pos = static_cast<size_t>(static_cast<const uint8_t*>(ff) - data);
                if (pos + 1 >= size) {
                    fail("the file is truncated (no end-of-image marker)");
                }
                uint8_t next = data[pos + 1];
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                    // After a second 0xFF only one byte is skipped, since that byte may itself
                    // begin the marker: in FF FF D9 the next turn finds FF D9.
                    pos += next == 0xFF ? 1 : 2;
                    continue;
                }
                break;
            }
            // pos already stands on the next marker, so the step by len at the end of the loop
            // must not run. Another scan may follow and is handled the same way.
            continue;
        } else if (marker == 0xF7) {
            fail("JPEG-LS pictures are not supported (only baseline pictures can be shown)");
        }
        pos += len;
    }
}

}  // namespace tevrano::swf
