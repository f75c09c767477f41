/*
 * Decodes bit fields, integers, strings and the small geometry and colour records from a buffer
 * that the reader points at but does not own. ub() takes single bits and bytes() takes whole ones;
 * the other reads build on these two and share the position in pos_ and bitPos_. Whole-byte reads
 * align first, and the records align at both ends.
 */
#include "bit_reader.h"

#include <cstring>

#include "swf/error.h"

namespace tevrano::swf {

void BitReader::pastEnd() const {
    throw Error("a record runs past the end of its tag");
}

// Works bit by bit, so a field may cross bytes. On 0xB0 (10110000), ub(3) gives 101 = 5 and leaves
// bitPos_ at 3. A width of 0 gives 0, even at the end of the data.
uint32_t BitReader::ub(int bits) {
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i) {
        if (pos_ >= size_) {
            pastEnd();
        }
        v = (v << 1) | ((data_[pos_] >> (7 - bitPos_)) & 1u);
        if (++bitPos_ == 8) {
            bitPos_ = 0;
            ++pos_;
        }
    }
    return v;
}

int32_t BitReader::sb(int bits) {
    // The shift by bits - 1 below needs at least one bit.
    if (bits == 0) {
        return 0;
    }
    uint32_t v = ub(bits);
    // Extend the sign bit.
    if (bits < 32 && (v >> (bits - 1)) & 1u) {
        // 101 read as three bits is 5; setting all the bits above it gives -3.
        v |= ~0u << bits;
    }
    return static_cast<int32_t>(v);
}

const uint8_t* BitReader::bytes(size_t n) {
    align();
    // Compares against what is left, since pos_ + n could overflow for a huge n.
    if (pos_ > size_ || size_ - pos_ < n) {
        pastEnd();
    }
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
}

uint8_t BitReader::u8() {
    return *bytes(1);
}

uint16_t BitReader::u16() {
    const uint8_t* p = bytes(2);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t BitReader::u32() {
    const uint8_t* p = bytes(4);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::string BitReader::str() {
    bytes(0);  // align
    const void* nul = std::memchr(data_ + pos_, 0, size_ - pos_);
    if (!nul) {
        throw Error("a text runs past the end of its tag");
    }
    // The length leaves out the terminator, but pos_ must step over it.
    size_t len = static_cast<const uint8_t*>(nul) - (data_ + pos_);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += len + 1;
    return s;
}

Rect BitReader::rect() {
    align();
    int n = static_cast<int>(ub(5));
    Rect r;
    r.xmin = sb(n);
    r.xmax = sb(n);
    r.ymin = sb(n);
    r.ymax = sb(n);
    align();
    return r;
}

Matrix BitReader::matrix() {
    align();
    Matrix m;
    if (ub(1)) {
        int n = static_cast<int>(ub(5));
        m.a = sb(n);
        m.d = sb(n);
    }
    if (ub(1)) {
        int n = static_cast<int>(ub(5));
        m.b = sb(n);
        m.c = sb(n);
    }
    int n = static_cast<int>(ub(5));
    m.tx = sb(n);
    m.ty = sb(n);
    align();
    return m;
}

ColorTransform BitReader::colorTransform(bool alpha) {
    align();
    // The add flag comes first in the stream, yet the mult values precede the add values.
    bool add = ub(1), mult = ub(1);
    int n = static_cast<int>(ub(4));
    ColorTransform t;
    // At most 15 bits a value: every one fits the fields.
    auto value = [&]() { return static_cast<int16_t>(sb(n)); };
    if (mult) {
        t.multR = value();
        t.multG = value();
        t.multB = value();
        if (alpha) {
            t.multA = value();
        }
    }
    if (add) {
        t.addR = value();
        t.addG = value();
        t.addB = value();
        if (alpha) {
            t.addA = value();
        }
    }
    align();
    return t;
}

}  // namespace tevrano::swf
