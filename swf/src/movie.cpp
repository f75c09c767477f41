/*
 * Holds a movie's stage, rate, background and timeline, and writes them out as an SWF file.
 * setRate() and setDimension() refuse values the file header cannot carry. save() builds all the
 * tags in a WriteContext first, since the header in front of them needs their total size, and only
 * then sends signature, header and tags to the sink, plain or through a Compressor. The errors
 * save() throws itself therefore come before the first byte is written.
 */
#include "swf/movie.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "compressor.h"
#include "swf/bits.h"
#include "swf/error.h"
#include "swf/tags.h"
#include "write_context.h"

namespace tevrano::swf {

Movie::Movie(int version) : version_(version), timeline_(std::make_shared<Timeline>()) {
    if (version < 4 || version > 19) {
        throw Error("SWF version must be from 4 to 19, not " + std::to_string(version));
    }
}

void Movie::setRate(double fps) {
    // The header keeps the rate in 16 bits, 8 of them for the fraction, so 256 would not fit.
    if (!std::isfinite(fps) || fps <= 0 || fps >= 256) {
        throw Error("frame rate must be above 0 and below 256");
    }
    rate_ = fps;
}

void Movie::setDimension(double width, double height) {
    auto check = [](double v) {
        // Rounding comes before the test, so 0.4 becomes 0 and is refused, while 0.5 becomes 1 and
        // passes.
        double r = std::round(v);
        if (!std::isfinite(r) || r <= 0 || r > 1073741823.0) {
            throw Error("stage size must be above 0 and within the format's range");
        }
        return static_cast<int32_t>(r);
    };
    width_ = check(width);
    height_ = check(height);
}

void Movie::setBackground(Color c) {
    background_ = c;
    hasBackground_ = true;
}

size_t Movie::save(Sink& sink, int level) const {
    if (level > 9) {
        throw Error("compression level must be from 0 to 9, or negative for none");
    }
    // A compressed body needs version 6 or later; for version 5 even level 9 writes a plain FWS
    // file.
    bool compress = level >= 0 && version_ >= 6;
    size_t count = timeline_->frameCount();
    if (count > 65535) {
        throw Error("the movie has " + std::to_string(count) +
                    " frames; a movie holds at most 65535");
    }
    WriteContext ctx(version_);
    if (version_ >= 8) {
        writeFileAttributes(ctx.out(), 0);
    }
    if (hasBackground_) {
        writeSetBackgroundColor(ctx.out(), background_);
    }
    std::vector<const Character*> placed;
    auto frame = [&](const Frame& f) {
        // What the frame places is defined first.
        placed.clear();
        placedCharacters(f, placed);
        for (const Character* c : placed) {
            ctx.require(c);
        }
        ctx.frameTags(ctx.out(), f);
        writeShowFrame(ctx.out());
    };
    timeline_->forEachFrame(frame);
    // An empty timeline still yields one frame, so that the header's count and the ShowFrame tags
    // agree at 1.
    if (count == 0) {
        frame(Frame{});
        count = 1;
    }
    writeEnd(ctx.out());

    BitWriter head;
    writeRect(head, Rect{left_, static_cast<int32_t>(int64_t(left_) + width_), top_,
                         static_cast<int32_t>(int64_t(top_) + height_)});
    head.u16(toFixed8(rate_));
    head.u16(static_cast<uint16_t>(count));
    // The length field gives the uncompressed size, the 8 signature bytes included, even when the
    // body is compressed.
    uint64_t total = 8 + head.size() + ctx.size();
    if (total > 0xffffffffu) {
        throw Error("the movie is larger than 4 GiB, more than the format can hold");
    }
    uint8_t sig[8] = {static_cast<uint8_t>(compress ? 'C' : 'F'),
                      'W',
                      'S',
                      static_cast<uint8_t>(version_),
                      static_cast<uint8_t>(total & 0xff),
                      static_cast<uint8_t>((total >> 8) & 0xff),
                      static_cast<uint8_t>((total >> 16) & 0xff),
                      static_cast<uint8_t>((total >> 24) & 0xff)};
    sink.write(sig, 8);
    if (!compress) {
        sink.write(head.data().data(), head.size());
        for (const auto& c : ctx.chunks()) {
            if (c.ref) {
                sink.write(c.ref, c.refSize);
            } else {
                sink.write(c.owned.data(), c.owned.size());
            }
        }
        return static_cast<size_t>(total);
    }
    Compressor z(sink, level);
    z.write(head.data().data(), head.size(), false);
    for (const auto& c : ctx.chunks()) {
        if (c.ref) {
            z.write(c.ref, c.refSize, true);
        } else {
            z.write(c.owned.data(), c.owned.size(), false);
        }
    }
    return 8 + z.finish();
}

std::vector<uint8_t> Movie::bytes(int level) const {
    MemorySink sink;
    save(sink, level);
    // A member of a local is not moved by a plain return; std::move saves copying the whole file.
    return std::move(sink.bytes);
}

}  // namespace tevrano::swf
