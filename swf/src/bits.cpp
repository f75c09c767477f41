/*
 * Holds the number conversions, the bit writer and the encoders for rectangles, matrices, colour
 * transforms and tags. The encoders first find the smallest width that holds their values, write
 * that width, then write each value with it through BitWriter. Values that would not fit are
 * refused with an Error in the conversions and in checkWidth(). BitWriter appends to buf_, and
 * bitPos_ tells how much of its last byte is used.
 */
#include "swf/bits.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "swf/error.h"

namespace tevrano::swf {

int bitsUnsigned(uint32_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// Smallest two's complement width: 5 (101) needs 4 bits, -4 needs 3 because its complement is 3
// (11), and -1 needs 1. Zero takes no bits at all, which readers accept as a field of width 0.
int bitsSigned(int32_t v) {
    if (v == 0) {
        return 0;
    }
    // A negative value needs as many bits as its one's complement, plus the sign.
    uint32_t magnitude = v < 0 ? ~static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    return bitsUnsigned(magnitude) + 1;
}

// 1.5 becomes 98304. The range is tested after rounding and before the cast, because casting a
// double that does not fit an int32_t is undefined; NaN and infinity are refused by the same test.
int32_t toFixed16(double v) {
    // Matrix fields carry their width in five bits: at most 31 signed bits.
    double scaled = std::round(v * 65536.0);
    if (!std::isfinite(scaled) || scaled > 1073741823.0 || scaled < -1073741824.0) {
        throw Error("value " + std::to_string(v) +
                    " is out of range for a 16.16 fixed-point number");
    }
    return static_cast<int32_t>(scaled);
}

uint16_t toFixed8(double v) {
    double scaled = std::round(v * 256.0);
    // Tested after rounding, so a tiny negative such as -0.001 still passes as 0.
    if (!std::isfinite(scaled) || scaled < 0 || scaled > 65535.0) {
        throw Error("value " + std::to_string(v) +
                    " is out of range for an 8.8 fixed-point number");
    }
    return static_cast<uint16_t>(scaled);
}

// Writes the low bits of value, highest first; anything above them is dropped. On an empty buffer
// ub(5, 3) leaves one byte, 10100000.
void BitWriter::ub(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        // A new byte is added only when a bit needs it, so bitPos_ == 0 means that no byte is
        // partly filled.
        if (bitPos_ == 0) {
            buf_.push_back(0);
        }
        if ((value >> i) & 1u) {
            buf_.back() |= static_cast<uint8_t>(0x80u >> bitPos_);
        }
        bitPos_ = (bitPos_ + 1) & 7;
    }
}

void BitWriter::sb(int32_t value, int bits) {
    // The cast keeps the two's complement pattern, so -3 in 3 bits goes out as 101. The caller
    // must pass a width of at least bitsSigned(value), or the sign is lost.
    ub(static_cast<uint32_t>(value), bits);
}

void BitWriter::align() {
    // The unused bits of the last byte are already 0, so forgetting the bit position is enough.
    bitPos_ = 0;
}

void BitWriter::u8(uint8_t v) {
    align();
    buf_.push_back(v);
}

void BitWriter::u16(uint16_t v) {
    align();
    buf_.push_back(static_cast<uint8_t>(v & 0xff));
    buf_.push_back(static_cast<uint8_t>(v >> 8));
}

void BitWriter::u32(uint32_t v) {
    align();
    for (int i = 0; i < 4; ++i) {
        buf_.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xff));
    }
}

void BitWriter::bytes(const uint8_t* data, size_t n) {
    align();
    buf_.insert(buf_.end(), data, data + n);
}

void BitWriter::str(std::string_view s) {
    // The terminator is the only end mark, so a NUL inside would cut the text short for a reader.
    if (s.find('\0') != std::string_view::npos) {
        throw Error("a text in the movie may not contain a NUL character");
    }
    bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    buf_.push_back(0);
}

Matrix Matrix::fromTransform(double x, double y, double sx, double sy, double degrees) {
    // Whole quarter turns are exact; other angles go through sin/cos.
    double turns = degrees / 90.0;
    double cs, sn;
    if (std::isfinite(turns) && turns == std::floor(turns)) {
        // fmod brings the value into the range of long before the cast, and keeps the sign: -90
        // degrees gives -1, which becomes 3 below.
        long q = static_cast<long>(std::fmod(turns, 4.0));
        if (q < 0) {
            q += 4;
        }
        static const double kCos[4] = {1, 0, -1, 0};
        static const double kSin[4] = {0, 1, 0, -1};
        cs = kCos[q];
        sn = kSin[q];
    } else {
        // A NaN or infinite angle ends up here, and toFixed16() then throws on the resulting NaN.
        double r = degrees * std::numbers::pi / 180.0;
        cs = std::cos(r);
        sn = std::sin(r);
    }
    Matrix m;
    // The stage's y axis points down, so a counter-clockwise turn sends the x axis to
    // (cos, -sin) and the y axis to (sin, cos).
    m.a = toFixed16(sx * cs);
    // For a turn of 90 degrees at scale 1, cs is 0 and sn is 1, so a = 0, b = -65536, c = 65536
    // and d = 0.
    m.b = toFixed16(-sx * sn);
    m.c = toFixed16(sy * sn);
    m.d = toFixed16(sy * cs);
    // The position is rounded to whole units and not scaled by 65536 as the other four fields are.
    double rx = std::round(x), ry = std::round(y);
    if (!std::isfinite(rx) || !std::isfinite(ry) || std::fabs(rx) > 1073741823.0 ||
        std::fabs(ry) > 1073741823.0) {
        throw Error("position is out of range");
    }
    m.tx = static_cast<int32_t>(rx);
    m.ty = static_cast<int32_t>(ry);
    return m;
}

namespace {
// Field widths are written in five bits.
void checkWidth(int n, const char* what) {
    // A width of 32 would be written as 0 in five bits, and a reader would then lose its place.
    if (n > 31) {
        throw Error(std::string(what) + " is out of range for the movie format");
    }
}
}  // namespace

void writeRect(BitWriter& w, const Rect& r) {
    // One width serves all four sides. For 0, 200, 0, 100 it is 9, from the 200, giving 5 + 4 * 9
    // = 41 bits, or 6 bytes after alignment.
    int n =
        std::max({bitsSigned(r.xmin), bitsSigned(r.xmax), bitsSigned(r.ymin), bitsSigned(r.ymax)});
    checkWidth(n, "a rectangle");
    w.align();
    w.ub(static_cast<uint32_t>(n), 5);
    w.sb(r.xmin, n);
    w.sb(r.xmax, n);
    w.sb(r.ymin, n);
    w.sb(r.ymax, n);
    w.align();
}

namespace {
// Two signed values with their shared width before them, in five bits.
void writePair(BitWriter& w, int32_t x, int32_t y) {
    // The width is not checked here; writeMatrix() has done so for all six fields before its first
    // write.
    int n = std::max(bitsSigned(x), bitsSigned(y));
    w.ub(static_cast<uint32_t>(n), 5);
    w.sb(x, n);
    w.sb(y, n);
}
}  // namespace

void writeMatrix(BitWriter& w, const Matrix& m) {
    checkWidth(std::max({bitsSigned(m.a), bitsSigned(m.b), bitsSigned(m.c), bitsSigned(m.d),
                         bitsSigned(m.tx), bitsSigned(m.ty)}),
               "a matrix");
    w.align();
    // Scale and rotation are left out when they change nothing, but the translation pair is not
    // optional. An identity matrix is two 0 flags and a width of 0: seven bits, one byte.
    bool hasScale = m.a != 0x10000 || m.d != 0x10000;
    w.ub(hasScale ? 1 : 0, 1);
    if (hasScale) {
        writePair(w, m.a, m.d);
    }
    bool hasRotate = m.b != 0 || m.c != 0;
    w.ub(hasRotate ? 1 : 0, 1);
    if (hasRotate) {
        writePair(w, m.b, m.c);
    }
    writePair(w, m.tx, m.ty);
    w.align();
}

void writeColorTransform(BitWriter& w, const ColorTransform& t) {
    bool mult = t.hasMult(), add = t.hasAdd();
    int n = 0;
    if (mult) {
        n = std::max(
            {bitsSigned(t.multR), bitsSigned(t.multG), bitsSigned(t.multB), bitsSigned(t.multA)});
    }
    if (add) {
        n = std::max(
            {n, bitsSigned(t.addR), bitsSigned(t.addG), bitsSigned(t.addB), bitsSigned(t.addA)});
    }
    w.align();
    // The add flag goes before the mult flag although the mult values go first. The alpha terms
    // are written too, so this is read back with colorTransform(true).
    w.ub(add, 1);
    w.ub(mult, 1);
    w.ub(static_cast<uint32_t>(n), 4);
    if (mult) {
        for (int16_t v : {t.multR, t.multG, t.multB, t.multA}) {
            w.sb(v, n);
        }
    }
    if (add) {
        for (int16_t v : {t.addR, t.addG, t.addB, t.addA}) {
            w.sb(v, n);
        }
    }
    w.align();
}

void writeTagHeader(std::vector<uint8_t>& out, TagCode code, uint32_t length, bool forceLong) {
    // The code in the upper ten bits, the length (or 0x3f: a 32-bit length follows) below.
    uint16_t shifted = static_cast<uint16_t>(static_cast<uint16_t>(code) << 6);
    // A length of 63 must take the long form, since 0x3f in the low bits is the mark for it. Code
    // 21 with length 10 gives 1344 + 10 = 0x054A, written as 4A 05.
    if (length < 0x3f && !forceLong) {
        uint16_t v = static_cast<uint16_t>(shifted | length);
        out.push_back(static_cast<uint8_t>(v & 0xff));
        out.push_back(static_cast<uint8_t>(v >> 8));
        return;
    }
    uint16_t v = static_cast<uint16_t>(shifted | 0x3f);
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>(v >> 8));
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>((length >> (8 * i)) & 0xff));
    }
}

void writeTag(std::vector<uint8_t>& out, TagCode code, const std::vector<uint8_t>& body,
              bool forceLong) {
    // Checked before the cast below, which would silently cut the length.
    if (body.size() > 0xffffffffu) {
        throw Error("a tag is larger than 4 GiB");
    }
    writeTagHeader(out, code, static_cast<uint32_t>(body.size()), forceLong);
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace tevrano::swf
