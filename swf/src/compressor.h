// zlib compression of a movie's body on its way to a sink.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "swf/sink.h"

namespace tevrano::swf {

// Streams zlib output to a sink. Picture data, which deflate cannot shrink, is fed with
// Huffman coding only: the level still governs everything else in the movie, and the
// pictures pass through at a fraction of the cost of a full match search.
class Compressor {
  public:
    // Throws swf::Error when zlib cannot start.
    Compressor(Sink& sink, int level);
    ~Compressor();
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // `picture`: the bytes are picture data.
    void write(const uint8_t* data, size_t n, bool picture);
    // Ends the stream; returns the number of compressed bytes given to the sink.
    size_t finish();

  private:
    void drain();
    void setMode(bool picture);

    Sink& sink_;
    int level_;
    z_stream z_;
    std::vector<uint8_t> out_;
    size_t total_ = 0;
    bool pictureMode_ = false;
};

}  // namespace tevrano::swf
