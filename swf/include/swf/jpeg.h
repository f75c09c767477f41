// Reads what the movie needs from a JPEG file: the picture's size, and where its data
// ends. Refuses what a DefineBitsJPEG2 tag cannot carry.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tevrano::swf {

struct JpegInfo {
    int width = 0;
    int height = 0;
    int components = 0;
    // Bytes from the start-of-image marker through the end-of-image marker; anything after
    // it is not part of the picture.
    size_t length = 0;
};

// Throws swf::Error naming the fault: not a JPEG, progressive or other unsupported coding,
// precision other than 8 bits, unsupported colour components, truncated data.
JpegInfo readJpeg(const uint8_t* data, size_t size);

}  // namespace tevrano::swf
