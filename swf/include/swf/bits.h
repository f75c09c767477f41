// Bit- and byte-level encoding of SWF records: little-endian integers, bit fields written
// most significant bit first, minimal field widths, fixed-point values, RECT, MATRIX and
// tag headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "swf/format.h"

namespace tevrano::swf {

// Bits needed to hold v as an unsigned field (0 for 0).
int bitsUnsigned(uint32_t v);
// Bits needed to hold v as a two's-complement signed field (0 for 0, 2 for 1, 2 for -2).
int bitsSigned(int32_t v);

// 16.16 fixed point, rounded to nearest. Throws swf::Error when out of range: a matrix
// holds values from -16384 to just below 16384.
int32_t toFixed16(double v);
// 8.8 unsigned fixed point for the frame rate, rounded to nearest.
uint16_t toFixed8(double v);

class BitWriter {
  public:
    void ub(uint32_t value, int bits);
    void sb(int32_t value, int bits);
    void align();
    void u8(uint8_t v);
    void u16(uint16_t v);
    void u32(uint32_t v);
    void bytes(const uint8_t* data, size_t n);
    void bytes(const std::vector<uint8_t>& v) { bytes(v.data(), v.size()); }
    // Null-terminated string; throws swf::Error if the text holds a NUL byte.
    void str(std::string_view s);

    const std::vector<uint8_t>& data() const { return buf_; }
    std::vector<uint8_t>& data() { return buf_; }
    size_t size() const { return buf_.size(); }

  private:
    std::vector<uint8_t> buf_;
    int bitPos_ = 0;  // bits used in the last byte; 0 when aligned
};

struct Rect {
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    bool operator==(const Rect&) const = default;
};

// The placement matrix: x' = a*x + c*y + tx, y' = b*x + d*y + ty, with a, b, c, d in 16.16
// fixed point and tx, ty in twips.
struct Matrix {
    int32_t a = 0x10000, b = 0, c = 0, d = 0x10000;
    int32_t tx = 0, ty = 0;
    bool operator==(const Matrix&) const = default;

    // Translation by (x, y) twips, rotation by `degrees` counter-clockwise as seen on the
    // stage (whose y axis points down), then scale (sx, sy) along the object's own axes.
    static Matrix fromTransform(double x, double y, double sx, double sy, double degrees);
};

// A colour transform with alpha: each channel becomes c * mult / 256 + add, clamped to 0..255.
struct ColorTransform {
    int16_t multR = 256, multG = 256, multB = 256, multA = 256;  // 8.8 fixed point
    int16_t addR = 0, addG = 0, addB = 0, addA = 0;
    bool operator==(const ColorTransform&) const = default;
    bool hasMult() const { return multR != 256 || multG != 256 || multB != 256 || multA != 256; }
    bool hasAdd() const { return addR != 0 || addG != 0 || addB != 0 || addA != 0; }
};

// Throw swf::Error for a value that needs more than 31 bits.
void writeRect(BitWriter& w, const Rect& r);
void writeMatrix(BitWriter& w, const Matrix& m);
// CXFORMWITHALPHA: only the terms that differ from the identity.
void writeColorTransform(BitWriter& w, const ColorTransform& t);

// Appends a tag header: the short form for bodies under 63 bytes unless forceLong.
void writeTagHeader(std::vector<uint8_t>& out, TagCode code, uint32_t length,
                    bool forceLong = false);
// Appends a whole tag (header and body).
void writeTag(std::vector<uint8_t>& out, TagCode code, const std::vector<uint8_t>& body,
              bool forceLong = false);

}  // namespace tevrano::swf
