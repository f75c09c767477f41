/*
 * Records a vector shape drawn with a pen and encodes it as a DefineShape tag. The pen is kept in
 * whole twips, so the stored deltas add up exactly to its position. Moves and style choices only
 * set pending flags; the next edge turns them into one style record through flushStyle() and is
 * then appended itself to records_. Lines and curves too long for one edge record are divided on
 * the way in. define() later writes the styles and records as they stand, and needs the fill
 * bitmaps to have ids by then.
 */
#include "swf/shape.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "swf/error.h"
#include "swf/format.h"
#include "write_context.h"

namespace tevrano::swf {
namespace {

// Largest coordinate kept, in twips: moves are written with up to 31 signed bits.
constexpr double kLimit = 1073741823.0;
// Edges carry at most 17 signed bits per delta.
constexpr int32_t kEdgeMax = 65535;

// The test comes before the cast because converting NaN, infinity or an oversized double to
// int32_t is undefined. Rounding comes first, so 1073741823.4 still passes.
int32_t twips(double v, const char* what) {
    double r = std::round(v);
    if (!std::isfinite(r) || std::fabs(r) > kLimit) {
        throw Error(std::string(what) + " is out of range");
    }
    return static_cast<int32_t>(r);
}

// The range is lopsided, as two's complement is: 17 signed bits hold -65536 to 65535.
bool fitsEdge(int64_t v) {
    return v >= -kEdgeMax - 1 && v <= kEdgeMax;
}

// Alpha must be present exactly when the tag is DefineShape3. Earlier versions have three-byte
// colours, so a mismatch would shift everything written after it.
void writeColor(BitWriter& w, const Color& c, bool alpha) {
    w.u8(c.r);
    w.u8(c.g);
    w.u8(c.b);
    if (alpha) {
        w.u8(c.a);
    }
}

// A count of 254 takes one byte. 255 is the escape value, so it becomes 0xff followed by a 16-bit
// 255. The cap of 32767 styles keeps the cast lossless.
void writeCount(BitWriter& w, size_t n, int version) {
    if (n < 0xff) {
        w.u8(static_cast<uint8_t>(n));
    } else {
        // Extended counts exist from DefineShape2 on; tagVersion() picks it.
        (void)version;
        w.u8(0xff);
        w.u16(static_cast<uint16_t>(n));
    }
}

}  // namespace

// The result is a one-based index for setLeftFill() and setRightFill(), which leaves 0 to mean no
// fill. 32767 is the largest index that fits in 15 bits, the widest that define() can announce in
// its 4-bit width field.
uint32_t Shape::addSolidFill(Color c) {
    if (fills_.size() >= 32767) {
        throw Error("a shape holds at most 32767 fills");
    }
    FillStyle f;
    f.type = FillStyle::Type::Solid;
    f.color = c;
    fills_.push_back(f);
    return static_cast<uint32_t>(fills_.size());
}

// The shape shares ownership of the bitmap, which keeps the raw pointer that dependencies() hands
// out and define() looks up valid while the shape lives.
uint32_t Shape::addBitmapFill(std::shared_ptr<Bitmap> bitmap, bool clipped, const Matrix* matrix) {
    if (!bitmap) {
        throw Error("a bitmap fill needs a bitmap");
    }
    if (fills_.size() >= 32767) {
        throw Error("a shape holds at most 32767 fills");
    }
    FillStyle f;
    f.type = clipped ? FillStyle::Type::ClippedBitmap : FillStyle::Type::TiledBitmap;
    f.bitmap = std::move(bitmap);
    if (matrix) {
        f.matrix = *matrix;
    } else {
        f.matrix.a = f.matrix.d = kTwipsPerPixel << 16;  // one picture pixel to a pixel
    }
    fills_.push_back(f);
    return static_cast<uint32_t>(fills_.size());
}

// Index 0 passes the check and turns the fill off. The choice takes effect at the next edge, and
// another call before that edge replaces it.
void Shape::setLeftFill(uint32_t index) {
    if (index > fills_.size()) {
        throw Error("no such fill in this shape");
    }
    pendingFill0_ = true;
    fill0_ = index;
}

void Shape::setRightFill(uint32_t index) {
    if (index > fills_.size()) {
        throw Error("no such fill in this shape");
    }
    pendingFill1_ = true;
    fill1_ = index;
}

// Each width that rounds above 0 appends a style, even one equal to an earlier style. A width of
// 0.4 rounds to 0 and turns the line off without using up a style.
void Shape::setLine(double widthTwips, Color c) {
    if (!std::isfinite(widthTwips) || widthTwips < 0) {
        throw Error("line width must be a number of 0 or more");
    }
    double w = std::round(widthTwips);
    if (w > 65535) {
        throw Error("line width is out of range");
    }
    pendingLine_ = true;
    if (w == 0) {
        line_ = 0;
        return;
    }
    if (lines_.size() >= 32767) {
        throw Error("a shape holds at most 32767 line styles");
    }
    lines_.push_back(LineStyle{static_cast<uint16_t>(w), c});
    line_ = static_cast<uint32_t>(lines_.size());
}

// Must run before the pen advances along an edge, since the record takes its move target from the
// current pen. Several moves in a row leave one record with the last position.
void Shape::flushStyle() {
    // A style record with no flag set would be six zero bits, which is the mark for the end of the
    // shape.
    if (!pendingMove_ && !pendingFill0_ && !pendingFill1_ && !pendingLine_) {
        return;
    }
    ShapeRecord r;
    r.kind = ShapeRecord::Kind::Style;
    r.hasMove = pendingMove_;
    r.moveX = penX_;
    r.moveY = penY_;
    r.hasFill0 = pendingFill0_;
    r.fill0 = fill0_;
    r.hasFill1 = pendingFill1_;
    r.fill1 = fill1_;
    r.hasLine = pendingLine_;
    r.line = line_;
    records_.push_back(r);
    pendingMove_ = pendingFill0_ = pendingFill1_ = pendingLine_ = false;
}

// The first point sets all four limits, so the box does not take in the origin unless something is
// drawn there.
void Shape::touch(int32_t x, int32_t y) {
    if (!hasPoints_) {
        minX_ = maxX_ = x;
        minY_ = maxY_ = y;
        hasPoints_ = true;
        return;
    }
    minX_ = std::min(minX_, x);
    maxX_ = std::max(maxX_, x);
    minY_ = std::min(minY_, y);
    maxY_ = std::max(maxY_, y);
}

void Shape::movePenTo(double x, double y) {
    penX_ = twips(x, "pen position");
    penY_ = twips(y, "pen position");
    pendingMove_ = true;
}

void Shape::movePen(double dx, double dy) {
    movePenTo(penX_ + std::round(dx), penY_ + std::round(dy));
}

// A zero-length line returns before flushStyle(), so pending choices wait for a real edge.
void Shape::lineTo(int32_t x, int32_t y) {
    int64_t dx = int64_t(x) - penX_, dy = int64_t(y) - penY_;
    if (dx == 0 && dy == 0) {
        return;
    }
    flushStyle();
    if (line_ > 0) {
        widestLine_ = std::max(widestLine_, lines_[line_ - 1].width);
    }
    touch(penX_, penY_);
    // Rounds the piece count up for the longer axis: dx = 100000 and dy = 10 give 2 pieces, ending
    // 50000, 5 and 100000, 10 away from the start. Each end is computed from the start point
    // rather than from the piece before, so truncation does not build up and the last piece lands
    // exactly on the target.
    int64_t pieces = std::max((std::abs(dx) + kEdgeMax - 1) / kEdgeMax,
                              (std::abs(dy) + kEdgeMax - 1) / kEdgeMax);
    int32_t startX = penX_, startY = penY_;
    for (int64_t i = 1; i <= pieces; ++i) {
        int32_t px = static_cast<int32_t>(startX + (dx * i) / pieces);
        int32_t py = static_cast<int32_t>(startY + (dy * i) / pieces);
        ShapeRecord r;
        r.kind = ShapeRecord::Kind::Line;
        r.dx = px - penX_;
        r.dy = py - penY_;
        records_.push_back(r);
        penX_ = px;
        penY_ = py;
    }
    touch(penX_, penY_);
}

void Shape::drawLineTo(double x, double y) {
    lineTo(twips(x, "line end"), twips(y, "line end"));
}

void Shape::drawLine(double dx, double dy) {
    drawLineTo(penX_ + std::round(dx), penY_ + std::round(dy));
}

// Control and end points are range-checked before any record is added. Midpoints of points in
// range are in range too, so the nested calls do not fail halfway through a curve.
void Shape::curveTo(double cx, double cy, double ax, double ay, int depth) {
    int32_t icx = twips(cx, "curve control point"), icy = twips(cy, "curve control point");
    int32_t iax = twips(ax, "curve end"), iay = twips(ay, "curve end");
    int64_t cdx = int64_t(icx) - penX_, cdy = int64_t(icy) - penY_;
    int64_t adx = int64_t(iax) - icx, ady = int64_t(iay) - icy;
    if (cdx == 0 && cdy == 0 && adx == 0 && ady == 0) {
        return;
    }
    // From pen 0, a control at 100000 and an end at 200000 become control 50000, end 100000, then
    // control 150000, end 200000, and all deltas fit. The first call leaves the pen on the shared
    // middle point, where the second one starts, so their order matters.
    if (!(fitsEdge(cdx) && fitsEdge(cdy) && fitsEdge(adx) && fitsEdge(ady)) && depth < 40) {
        // Split at the middle into two curves of the same path.
        double px = penX_, py = penY_;
        double m1x = (px + cx) / 2, m1y = (py + cy) / 2;
        double m2x = (cx + ax) / 2, m2y = (cy + ay) / 2;
        double qx = (m1x + m2x) / 2, qy = (m1y + m2y) / 2;
        curveTo(m1x, m1y, qx, qy, depth + 1);
        curveTo(m2x, m2y, ax, ay, depth + 1);
        return;
    }
    flushStyle();
    if (line_ > 0) {
        widestLine_ = std::max(widestLine_, lines_[line_ - 1].width);
    }
    touch(penX_, penY_);
    // A quadratic curve stays inside the triangle of its three points, so including the control
    // point may make the box too large but does not cut the curve.
    touch(icx, icy);
    touch(iax, iay);
    ShapeRecord r;
    r.kind = ShapeRecord::Kind::Curve;
    r.dx = static_cast<int32_t>(cdx);
    r.dy = static_cast<int32_t>(cdy);
    r.ax = static_cast<int32_t>(adx);
    r.ay = static_cast<int32_t>(ady);
    records_.push_back(r);
    penX_ = iax;
    penY_ = iay;
}

void Shape::drawCurveTo(double cx, double cy, double ax, double ay) {
    curveTo(cx, cy, ax, ay, 0);
}

void Shape::drawCurve(double cdx, double cdy, double adx, double ady) {
    double cx = penX_ + std::round(cdx), cy = penY_ + std::round(cdy);
    curveTo(cx, cy, cx + std::round(adx), cy + std::round(ady), 0);
}

void Shape::drawCircle(double r) {
    if (!std::isfinite(r) || r < 0) {
        throw Error("circle radius must be a number of 0 or more");
    }
    double cx = penX_, cy = penY_;
    if (r == 0) {
        return;
    }
    // Eight arcs of 45 degrees each. A control point sits where the tangents at both arc ends
    // meet, at r / cos(22.5 degrees), so r = 1000 puts it about 1082 from the centre.
    const double step = std::numbers::pi / 4;
    const double reach = r / std::cos(step / 2);
    movePenTo(cx + r, cy);
    for (int k = 1; k <= 8; ++k) {
        // The last arc ends on the start point itself instead of on the cosine and sine of a full
        // turn, so both round to the same twip and the outline closes.
        double mid = (k - 0.5) * step, end = k * step;
        // Counter-clockwise as seen on the stage, whose y axis points down.
        double ax = k == 8 ? cx + r : cx + std::cos(end) * r;
        double ay = k == 8 ? cy : cy - std::sin(end) * r;
        drawCurveTo(cx + std::cos(mid) * reach, cy - std::sin(mid) * reach, ax, ay);
    }
    // Returns the pen to the centre, so a circle leaves the position as it found it.
    movePenTo(cx, cy);
}

// Every side grows by half the widest line that an edge was drawn with, rounded up: width 3 adds
// 2. Styles set but not drawn with do not count.
Rect Shape::bounds() const {
    if (!hasPoints_) {
        return Rect{};
    }
    int32_t half = (widestLine_ + 1) / 2;
    return Rect{minX_ - half, maxX_ + half, minY_ - half, maxY_ + half};
}

// Transparency is tested first because DefineShape3 also allows the long counts that otherwise
// call for version 2.
int Shape::tagVersion() const {
    for (const FillStyle& f : fills_) {
        if (f.type == FillStyle::Type::Solid && f.color.a != 255) {
            return 3;
        }
    }
    for (const LineStyle& l : lines_) {
        if (l.color.a != 255) {
            return 3;
        }
    }
    if (fills_.size() >= 0xff || lines_.size() >= 0xff) {
        return 2;
    }
    return 1;
}

void Shape::dependencies(std::vector<const Character*>& out) const {
    for (const FillStyle& f : fills_) {
        if (f.bitmap) {
            out.push_back(f.bitmap.get());
        }
    }
}

void Shape::define(WriteContext& ctx, uint16_t id) const {
    int version = tagVersion();
    bool alpha = version == 3;
    BitWriter w;
    w.u16(id);
    writeRect(w, bounds());
    writeCount(w, fills_.size(), version);
    for (const FillStyle& f : fills_) {
        w.u8(static_cast<uint8_t>(f.type));
        if (f.type == FillStyle::Type::Solid) {
            writeColor(w, f.color, alpha);
        } else {
            w.u16(ctx.idOf(f.bitmap.get()));
            writeMatrix(w, f.matrix);
        }
    }
    writeCount(w, lines_.size(), version);
    for (const LineStyle& l : lines_) {
        w.u16(l.width);
        writeColor(w, l.color, alpha);
    }
    // The largest index equals the count, so 3 fills need 2 bits. The style records below must use
    // these same widths.
    int fb = bitsUnsigned(static_cast<uint32_t>(fills_.size()));
    int lb = bitsUnsigned(static_cast<uint32_t>(lines_.size()));
    w.ub(static_cast<uint32_t>(fb), 4);
    w.ub(static_cast<uint32_t>(lb), 4);
    for (const ShapeRecord& r : records_) {
        switch (r.kind) {
            case ShapeRecord::Kind::Style: {
                w.ub(0, 1);  // non-edge record
                w.ub(0, 1);  // no new styles
                // The flags run line, fill 1, fill 0, move, while the values follow in the reverse
                // order.
                w.ub(r.hasLine, 1);
                w.ub(r.hasFill1, 1);
                w.ub(r.hasFill0, 1);
                w.ub(r.hasMove, 1);
                if (r.hasMove) {
                    int n = std::max(bitsSigned(r.moveX), bitsSigned(r.moveY));
                    w.ub(static_cast<uint32_t>(n), 5);
                    w.sb(r.moveX, n);
                    w.sb(r.moveY, n);
                }
                if (r.hasFill0) {
                    w.ub(r.fill0, fb);
                }
                if (r.hasFill1) {
                    w.ub(r.fill1, fb);
                }
                if (r.hasLine) {
                    w.ub(r.line, lb);
                }
                break;
            }
            case ShapeRecord::Kind::Line: {
                w.ub(1, 1);  // edge
                w.ub(1, 1);  // straight
                // An edge along one axis stores a single delta and a bit for the axis. With dx =
                // 300 and dy = 0, the value needs 10 signed bits, so 8 is written as the width and
                // 300 follows in 10 bits.
                bool general = r.dx != 0 && r.dy != 0;
                int n = general ? std::max(bitsSigned(r.dx), bitsSigned(r.dy))
                                : bitsSigned(r.dx != 0 ? r.dx : r.dy);
                // The width is stored less 2 in 4 bits, so it must lie from 2 to 17; the splitting
                // done while drawing keeps the upper end.
                n = std::max(n, 2);
                w.ub(static_cast<uint32_t>(n - 2), 4);
                w.ub(general, 1);
                if (general) {
                    w.sb(r.dx, n);
                    w.sb(r.dy, n);
                } else {
                    bool vertical = r.dx == 0;
                    w.ub(vertical, 1);
                    w.sb(vertical ? r.dy : r.dx, n);
                }
                break;
            }
            case ShapeRecord::Kind::Curve: {
                w.ub(1, 1);  // edge
                w.ub(0, 1);  // curved
                int n = std::max(
                    {2, bitsSigned(r.dx), bitsSigned(r.dy), bitsSigned(r.ax), bitsSigned(r.ay)});
                w.ub(static_cast<uint32_t>(n - 2), 4);
                w.sb(r.dx, n);
                w.sb(r.dy, n);
                w.sb(r.ax, n);
                w.sb(r.ay, n);
                break;
            }
        }
    }
    w.ub(0, 6);  // end of shape
    w.align();
    static const TagCode kCodes[] = {TagCode::DefineShape, TagCode::DefineShape2,
                                     TagCode::DefineShape3};
    writeTag(ctx.out(), kCodes[version - 1], w.data());
}

}  // namespace tevrano::swf
