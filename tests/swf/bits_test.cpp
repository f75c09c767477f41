// Bit-level encoding against bytes worked out by hand.
#include <gtest/gtest.h>

#include "swf/bits.h"
#include "swf/error.h"

namespace swf = tevrano::swf;

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Bits, MinimalWidths) {
    struct Case {
        int32_t v;
        int sbits;
    } cases[] = {{0, 0},           {1, 2},
                 {-1, 1},          {-2, 2},
                 {2, 3},           {127, 8},
                 {-128, 8},        {128, 9},
                 {14400, 15},      {65535, 17},
                 {-65536, 17},     {65536, 18},
                 {2147483647, 32}, {-2147483647 - 1, 32}};
    for (const Case& c : cases) {
        EXPECT_EQ(swf::bitsSigned(c.v), c.sbits) << c.v;
    }
    EXPECT_EQ(swf::bitsUnsigned(0), 0);
    EXPECT_EQ(swf::bitsUnsigned(1), 1);
    EXPECT_EQ(swf::bitsUnsigned(15), 4);
    EXPECT_EQ(swf::bitsUnsigned(16), 5);
}

TEST(Bits, FieldsAreWrittenMostSignificantBitFirst) {
    swf::BitWriter w;
    w.ub(1, 1);
    w.ub(0, 2);
    w.sb(-3, 4);  // 1101
    w.ub(1, 1);   // 1 001101 1 -> 0x9B
    w.ub(3, 2);   // spills into the next byte: 11000000
    EXPECT_EQ(w.data(), (Bytes{0x9B, 0xC0}));
    w.u16(0x1234);  // aligns first
    w.u32(0xA1B2C3D4);
    EXPECT_EQ(w.data(), (Bytes{0x9B, 0xC0, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(Bits, FixedPoint) {
    EXPECT_EQ(swf::toFixed16(1.0), 0x10000);
    EXPECT_EQ(swf::toFixed16(-0.5), -0x8000);
    EXPECT_EQ(swf::toFixed16(0.001), 66);  // 65.536 rounds up
    EXPECT_EQ(swf::toFixed8(31), 0x1F00);
    EXPECT_EQ(swf::toFixed8(12.5), 0x0C80);
    EXPECT_THROW(swf::toFixed16(40000.0), swf::Error);
    EXPECT_THROW(swf::toFixed8(256), swf::Error);
    // A matrix field's width is written in five bits: 31 signed bits at most.
    EXPECT_EQ(swf::toFixed16(-16384.0), -0x40000000);
    EXPECT_EQ(swf::toFixed16(16383.99998), 0x3FFFFFFF);
    EXPECT_THROW(swf::toFixed16(16384.0), swf::Error);
    EXPECT_THROW(swf::toFixed16(-20000.0), swf::Error);
    EXPECT_THROW(swf::Matrix::fromTransform(0, 0, 20000, 1, 0), swf::Error);
}

TEST(Bits, FieldsWiderThanThirtyOneBitsAreRefused) {
    // Widths of 32 would wrap to 0 in the five-bit count and garble the record.
    swf::BitWriter w;
    swf::Matrix m;
    m.a = 0x7FFFFFFF;
    EXPECT_THROW(swf::writeMatrix(w, m), swf::Error);
    swf::Matrix t;
    t.tx = -0x40000001;
    EXPECT_THROW(swf::writeMatrix(w, t), swf::Error);
    EXPECT_THROW(swf::writeRect(w, swf::Rect{-0x40000001, 0, 0, 0}), swf::Error);
    swf::writeRect(w, swf::Rect{-0x40000000, 0x3FFFFFFF, 0, 0});  // 31 bits: fine
}

TEST(Bits, Rect) {
    struct Case {
        swf::Rect r;
        Bytes bytes;
    } cases[] = {
        // The usual 550 x 400 stage of the authoring tool's new documents.
        {{0, 11000, 0, 8000}, {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}},
        // nbits 7: 00111 0000000 0010100 0000000 0101000
        {{0, 20, 0, 40}, {0x38, 0x02, 0x80, 0x14, 0x00}},
        // All zero: five zero bits.
        {{0, 0, 0, 0}, {0x00}},
    };
    for (const Case& c : cases) {
        swf::BitWriter w;
        swf::writeRect(w, c.r);
        EXPECT_EQ(w.data(), c.bytes);
    }
}

TEST(Bits, Matrix) {
    struct Case {
        swf::Matrix m;
        Bytes bytes;
    } cases[] = {
        {swf::Matrix{}, {0x00}},
        // 0 0 01001 011001000 011001000
        {swf::Matrix::fromTransform(200, 200, 1, 1, 0), {0x12, 0xC8, 0x64, 0x00}},
        // scale (0, 1): 1 10010 [0 x18] [010000000000000000] 0 00000
        {swf::Matrix::fromTransform(0, 0, 0, 1, 0), {0xC8, 0x00, 0x00, 0x40, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        swf::BitWriter w;
        swf::writeMatrix(w, c.m);
        EXPECT_EQ(w.data(), c.bytes);
    }
}

TEST(Bits, RotationTurnsTheXAxisUpOnTheStage) {
    // The stage's y axis points down: a quarter turn counter-clockwise sends (1, 0) to (0, -1).
    swf::Matrix m = swf::Matrix::fromTransform(0, 0, 1, 1, 90);
    EXPECT_EQ(m.a, 0);
    EXPECT_EQ(m.b, -0x10000);
    EXPECT_EQ(m.c, 0x10000);
    EXPECT_EQ(m.d, 0);
    // Scale applies along the object's own axes before the turn.
    swf::Matrix h = swf::Matrix::fromTransform(10, 20, 2, 3, 180);
    EXPECT_EQ(h.a, -2 * 0x10000);
    EXPECT_EQ(h.d, -3 * 0x10000);
    EXPECT_EQ(h.b, 0);
    EXPECT_EQ(h.c, 0);
    EXPECT_EQ(h.tx, 10);
    EXPECT_EQ(h.ty, 20);
    swf::Matrix r = swf::Matrix::fromTransform(0, 0, 1, 1, 30);
    EXPECT_EQ(r.a, swf::toFixed16(0.8660254037844387));
    EXPECT_EQ(r.b, swf::toFixed16(-0.5));
}

TEST(Bits, TagHeaders) {
    Bytes out;
    swf::writeTagHeader(out, swf::TagCode::ShowFrame, 0);
    swf::writeTagHeader(out, swf::TagCode::SetBackgroundColor, 3);
    swf::writeTagHeader(out, swf::TagCode::DoAction, 62);
    EXPECT_EQ(out, (Bytes{0x40, 0x00, 0x43, 0x02, 0x3E, 0x03}));
    out.clear();
    swf::writeTagHeader(out, swf::TagCode::DoAction, 63);  // too long for the short form
    EXPECT_EQ(out, (Bytes{0x3F, 0x03, 63, 0, 0, 0}));
    out.clear();
    swf::writeTagHeader(out, swf::TagCode::DefineBitsJpeg2, 5, true);  // forced long
    EXPECT_EQ(out, (Bytes{0x7F, 0x05, 5, 0, 0, 0}));
}

TEST(Bits, StringsRefuseNul) {
    swf::BitWriter w;
    w.str("ab");
    EXPECT_EQ(w.data(), (Bytes{'a', 'b', 0}));
    EXPECT_THROW(w.str(std::string_view("a\0b", 3)), swf::Error);
}

}  // namespace
