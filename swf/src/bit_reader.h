// Bit- and byte-level decoding of SWF records, the counterpart of BitWriter: bit fields most
// significant bit first, little-endian integers, RECT, MATRIX and CXFORM. Every read past
// the end throws swf::Error, so a truncated record never reads outside its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "swf/bits.h"

namespace tevrano::swf {

class BitReader {
  public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint32_t ub(int bits);
    int32_t sb(int bits);
    // Skips the rest of a partly read byte.
    void align() {
        if (bitPos_ != 0) {
            bitPos_ = 0;
            ++pos_;
        }
    }
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    // A null-terminated string.
    std::string str();
    // n bytes from here, aligned first.
    const uint8_t* bytes(size_t n);

    Rect rect();
    Matrix matrix();
    // CXFORM (no alpha terms) or CXFORMWITHALPHA.
    ColorTransform colorTransform(bool alpha);

    size_t pos() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    const uint8_t* data() const { return data_; }

  private:
    [[noreturn]] void pastEnd() const;

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;  // byte of the next bit
    int bitPos_ = 0;  // bits of data_[pos_] already read; 0 when aligned
};

}  // namespace tevrano::swf
