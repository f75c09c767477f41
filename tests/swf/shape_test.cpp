/*
 * Checks how a shape records drawing calls, measures itself and becomes a define tag. The
 * recording tests read the records, bounds and pen straight from a shape. The encoding tests go
 * through defineTag, which puts the shape in a movie of its own, asks for uncompressed bytes and
 * cuts out the first tag after the movie header. Expected values are worked out by hand, so a
 * change in rounding, splitting or field widths shows up as a differing number or byte.
 */
#include <gtest/gtest.h>

#include "swf/movie.h"
#include "tag_reader.h"

namespace swf = tevrano::swf;

namespace {

using namespace swftest;

// The DefineShape tag, header and body, of a movie holding only this shape.
Bytes defineTag(std::shared_ptr<swf::Shape> s) {
    swf::Movie m;
    m.timeline().add(s);
    Bytes b = m.bytes(-1);
    size_t p = bodyStart(b);
    // The low six bits of the tag header give the body length: 0x91 & 0x3f is 17, so 19 bytes are
    // cut. The value 63 would mean that a longer length field follows, so shapes passed here must
    // stay below 63 bytes.
    return Bytes(b.begin() + p, b.begin() + p + 2 + (b[p] & 0x3f));
}

TEST(Shape, EncodesStylesAndEdgesWithMinimalWidths) {
    auto s = std::make_shared<swf::Shape>();
    s->setRightFill(s->addSolidFill({255, 0, 0, 255}));
    s->drawLine(10, 0);
    // DefineShape, 17 bytes: id 1; bounds 0..10 x 0..0 (nbits 5); one solid red fill; no
    // lines; 1 fill bit, 0 line bits; style change (fill 1 = 1) 0001001; horizontal edge
    // 11 0011 0 0 01010; end 000000.
    EXPECT_EQ(defineTag(s), (Bytes{0x91, 0x00, 0x01, 0x00, 0x28, 0x14, 0x00, 0x00, 0x01, 0x00, 0xFF,
                                   0x00, 0x00, 0x00, 0x10, 0x13, 0x98, 0xA0, 0x00}));
}

TEST(Shape, RecordsHoldAbsoluteMovesAndRelativeEdges) {
    swf::Shape s;
    s.movePenTo(100, 50);
    s.drawLineTo(100, 150);  // vertical
    s.drawLine(-30, 20);     // general
    // The pen stands at (70, 170) here. The control point is stored relative to the pen, (-70,
    // -170), and the end point relative to the control point, (10, 10).
    s.drawCurveTo(0, 0, 10, 10);
    const auto& r = s.records();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_TRUE(r[0].hasMove);
    EXPECT_EQ(r[0].moveX, 100);
    EXPECT_EQ(r[0].moveY, 50);
    EXPECT_EQ(r[1].dx, 0);
    EXPECT_EQ(r[1].dy, 100);
    EXPECT_EQ(r[2].dx, -30);
    EXPECT_EQ(r[2].dy, 20);
    EXPECT_EQ(r[3].kind, swf::ShapeRecord::Kind::Curve);
    EXPECT_EQ(r[3].dx, -70);
    EXPECT_EQ(r[3].dy, -170);
    EXPECT_EQ(r[3].ax, 10);
    EXPECT_EQ(r[3].ay, 10);
    EXPECT_EQ(s.penX(), 10);
}

TEST(Shape, BoundsEncloseEveryPointAndControlPointAndHalfTheLine) {
    swf::Shape s;
    s.drawCurveTo(100, -80, 200, 0);
    EXPECT_EQ(s.bounds(), (swf::Rect{0, 200, -80, 0}));
    s.setLine(40, {0, 0, 0, 255});
    s.drawLineTo(200, 300);
    // Half of the width 40 pads all sides, including those set by the curve drawn before the line
    // style: -80 becomes -100 and 300 becomes 320.
    EXPECT_EQ(s.bounds(), (swf::Rect{-20, 220, -100, 320}));
    swf::Shape empty;
    EXPECT_EQ(empty.bounds(), swf::Rect{});
    swf::Shape moved;
    moved.movePenTo(500, 500);
    // The pen moved before anything was drawn, so the origin must not stretch the bounds.
    moved.drawLineTo(600, 500);
    EXPECT_EQ(moved.bounds(), (swf::Rect{500, 600, 500, 500}));
}

TEST(Shape, CircleIsClosedAroundThePen) {
    swf::Shape s;
    s.setLeftFill(s.addSolidFill({0, 0, 255, 255}));
    s.movePenTo(1000, 2000);
    s.drawCircle(400);
    int curves = 0;
    int32_t x = 0, y = 0, startX = 0, startY = 0;
    // Replays the records as a player would. An end point is relative to its control point, so
    // both deltas add up, and a rounding error in one curve would leave the outline open.
    for (const auto& r : s.records()) {
        if (r.kind == swf::ShapeRecord::Kind::Style && r.hasMove) {
            x = startX = r.moveX;
            y = startY = r.moveY;
        } else if (r.kind == swf::ShapeRecord::Kind::Curve) {
            ++curves;
            x += r.dx + r.ax;
            y += r.dy + r.ay;
        }
    }
    EXPECT_EQ(curves, 8);
    EXPECT_EQ(startX, 1400);
    EXPECT_EQ(startY, 2000);
    EXPECT_EQ(x, startX);
    EXPECT_EQ(y, startY);
    EXPECT_EQ(s.penX(), 1000);
    EXPECT_EQ(s.penY(), 2000);
    swf::Rect b = s.bounds();
    EXPECT_EQ(b.xmin, 600);
    EXPECT_EQ(b.xmax, 1400);
    EXPECT_EQ(b.ymin, 1600);
    EXPECT_EQ(b.ymax, 2400);
}

TEST(Shape, LongEdgesAreSplitToFitTheirFields) {
    swf::Shape s;
    s.drawLineTo(200000, 0);
    // 200000 / 65535 is a little over 3, so four edges are the fewest that fit.
    ASSERT_EQ(s.records().size(), 4u);
    int64_t sum = 0;
    for (const auto& r : s.records()) {
        EXPECT_LE(r.dx, 65535);
        sum += r.dx;
    }
    EXPECT_EQ(sum, 200000);
    swf::Shape c;
    c.drawCurveTo(150000, 150000, 300000, 0);
    int64_t x = 0;
    for (const auto& r : c.records()) {
        for (int32_t v : {r.dx, r.dy, r.ax, r.ay}) {
            EXPECT_LE(v, 65535);
            // The range of a signed 17-bit number, the widest that an edge record can hold.
            EXPECT_GE(v, -65536);
        }
        x += r.dx + r.ax;
    }
    EXPECT_EQ(x, 300000);
    EXPECT_EQ(c.penX(), 300000);
    EXPECT_EQ(c.penY(), 0);
}

TEST(Shape, TagVersionFollowsWhatTheStylesNeed) {
    swf::Shape plain;
    plain.addSolidFill({1, 2, 3, 255});
    EXPECT_EQ(plain.tagVersion(), 1);
    swf::Shape alpha;
    alpha.addSolidFill({1, 2, 3, 128});
    EXPECT_EQ(alpha.tagVersion(), 3);
    swf::Shape line;
    line.setLine(20, {0, 0, 0, 0});
    EXPECT_EQ(line.tagVersion(), 3);
    swf::Shape many;
    // A count byte of 255 announces a longer count, which the first version of the tag does not
    // have.
    for (int i = 0; i < 255; ++i) {
        many.addSolidFill({1, 2, 3, 255});
    }
    EXPECT_EQ(many.tagVersion(), 2);
    auto a = std::make_shared<swf::Shape>();
    a->setLeftFill(a->addSolidFill({0, 255, 0, 128}));
    a->drawLine(20, 20);
    Bytes tag = defineTag(a);
    EXPECT_EQ(static_cast<TagCode>(u16(tag, 0) >> 6), TagCode::DefineShape3);
    // header 2, id 2, bounds 4, fill count 1, fill type 1, then the colour
    EXPECT_EQ(Bytes(tag.begin() + 10, tag.begin() + 14), (Bytes{0, 255, 0, 128})) << "RGBA";
}

TEST(Shape, RefusesBadInput) {
    swf::Shape s;
    // Fill indexes start at 1 and no fill has been added, so 1 is already out of range.
    EXPECT_THROW(s.setLeftFill(1), swf::Error);
    EXPECT_THROW(s.drawLineTo(1e300, 0), swf::Error);
    EXPECT_THROW(s.drawCircle(-1), swf::Error);
    EXPECT_THROW(s.setLine(-1, {}), swf::Error);
    s.setLine(0, {});
    EXPECT_TRUE(s.lines().empty()) << "a zero width means no line";
}

}  // namespace
