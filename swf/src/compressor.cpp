/*
 * Runs a movie's body through zlib and hands the result to a sink in blocks. write() feeds input,
 * switching strategy when picture data begins or ends; drain() empties the output buffer out_ and
 * adds to total_. finish() must be called once after the last write, since zlib holds back output
 * until then.
 */
#include "compressor.h"

#include <algorithm>
#include <cstring>

#include "swf/error.h"

namespace tevrano::swf {

Compressor::Compressor(Sink& sink, int level) : sink_(sink), level_(level) {
    std::memset(&z_, 0, sizeof z_);
    if (deflateInit(&z_, level) != Z_OK) {
        throw Error("cannot start compression");
    }
    out_.resize(1 << 18);
    z_.next_out = out_.data();
    z_.avail_out = static_cast<uInt>(out_.size());
}

Compressor::~Compressor() {
    // Frees zlib's state without flushing, so a stream that was not finished stays incomplete.
    deflateEnd(&z_);
}

void Compressor::write(const uint8_t* data, size_t n, bool picture) {
    setMode(picture);
    while (n > 0) {
        // zlib counts input in a uInt, which may be narrower than size_t, so 3 GiB goes in as
        // three steps of 1 GiB.
        size_t step = std::min<size_t>(n, 1u << 30);
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = static_cast<uInt>(step);
        while (z_.avail_in > 0) {
            int r = deflate(&z_, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that no progress was possible; draining the buffer makes
            // room.
            if (r != Z_OK && r != Z_BUF_ERROR) {
                throw Error("compression failed");
            }
            if (z_.avail_out == 0) {
                drain();
            }
        }
        data += step;
        n -= step;
    }
}

size_t Compressor::finish() {
    for (;;) {
        int r = deflate(&z_, Z_FINISH);
        if (r == Z_STREAM_END) {
            // The end of the stream is usually still in a partly filled buffer.
            drain();
            return total_;
        }
        if (r != Z_OK && r != Z_BUF_ERROR) {
            throw Error("compression failed");
        }
        drain();
    }
}

void Compressor::drain() {
    size_t have = out_.size() - z_.avail_out;
    if (have) {
        sink_.write(out_.data(), have);
        total_ += have;
    }
    z_.next_out = out_.data();
    z_.avail_out = static_cast<uInt>(out_.size());
}

void Compressor::setMode(bool picture) {
    if (picture == pictureMode_ || level_ == 0) {
        return;
    }
    pictureMode_ = picture;
    int strategy = picture ? Z_HUFFMAN_ONLY : Z_DEFAULT_STRATEGY;
    // deflateParams() may have to compress earlier input with the old strategy first. No new input
    // is offered here, so the caller's bytes all fall under the new one.
    z_.avail_in = 0;
    for (;;) {
        int r = deflateParams(&z_, level_, strategy);
        if (r == Z_OK) {
            return;
        }
        if (r != Z_BUF_ERROR) {
            throw Error("compression failed");
        }
        // The output buffer was too small for that flush, so it is emptied and the change tried
        // again.
        drain();
    }
}

}  // namespace tevrano::swf
