// Shapes: fill and line styles and the edges drawn with them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/bitmap.h"
#include "swf/bits.h"
#include "swf/character.h"

namespace tevrano::swf {

struct FillStyle {
    // The bitmap fills are smoothed when scaled, except the two "Hard" ones (which this
    // library does not write, but reads).
    enum class Type : uint8_t {
        Solid = 0x00,
        TiledBitmap = 0x40,
        ClippedBitmap = 0x41,
        TiledBitmapHard = 0x42,
        ClippedBitmapHard = 0x43,
    };
    Type type = Type::Solid;
    Color color;
    std::shared_ptr<Bitmap> bitmap;
    Matrix matrix;  // bitmap fills: maps picture pixels into the shape
};

struct LineStyle {
    uint16_t width = 0;  // twips
    Color color;
};

struct ShapeRecord {
    enum class Kind : uint8_t { Style, Line, Curve };
    Kind kind = Kind::Style;
    // Style: which fields change, and the new values (a move is absolute).
    bool hasMove = false, hasFill0 = false, hasFill1 = false, hasLine = false;
    int32_t moveX = 0, moveY = 0;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    // Line: (dx, dy); Curve: control (dx, dy) from the pen, anchor (ax, ay) from the control.
    int32_t dx = 0, dy = 0, ax = 0, ay = 0;
};

class Shape : public Character {
  public:
    // Adds a fill style and returns its index (1-based) for setLeftFill/setRightFill.
    uint32_t addSolidFill(Color c);
    // `matrix` maps picture pixels into the shape; by default a picture pixel covers a pixel
    // (kTwipsPerPixel twips).
    uint32_t addBitmapFill(std::shared_ptr<Bitmap> bitmap, bool clipped = true,
                           const Matrix* matrix = nullptr);
    const std::vector<FillStyle>& fills() const { return fills_; }
    const std::vector<LineStyle>& lines() const { return lines_; }

    // Fill on the left / right of the edges that follow (0: none).
    void setLeftFill(uint32_t index);
    void setRightFill(uint32_t index);
    // Line for the edges that follow; a width of 0 means no line.
    void setLine(double widthTwips, Color c);

    void movePenTo(double x, double y);
    void movePen(double dx, double dy);
    void drawLineTo(double x, double y);
    void drawLine(double dx, double dy);
    // One quadratic curve: control point and anchor, absolute.
    void drawCurveTo(double cx, double cy, double ax, double ay);
    // Relative: control from the pen, anchor from the control point.
    void drawCurve(double cdx, double cdy, double adx, double ady);
    // A closed circle of radius r around the pen, eight curves; the pen stays at the centre.
    void drawCircle(double r);

    double penX() const { return penX_; }
    double penY() const { return penY_; }
    const std::vector<ShapeRecord>& records() const { return records_; }
    // Encloses every point and control point, widened by half the widest line used.
    Rect bounds() const;
    // 1, 2 or 3: the DefineShape tag this shape needs.
    int tagVersion() const;

    void dependencies(std::vector<const Character*>& out) const override;
    void define(WriteContext& ctx, uint16_t id) const override;

  private:
    friend class Reader;
    void flushStyle();
    void touch(int32_t x, int32_t y);
    void lineTo(int32_t x, int32_t y);
    void curveTo(double cx, double cy, double ax, double ay, int depth);

    std::vector<FillStyle> fills_;
    std::vector<LineStyle> lines_;
    std::vector<ShapeRecord> records_;
    // Pen position in whole twips, and style changes not yet written.
    int32_t penX_ = 0, penY_ = 0;
    bool pendingMove_ = false, pendingFill0_ = false, pendingFill1_ = false, pendingLine_ = false;
    uint32_t fill0_ = 0, fill1_ = 0, line_ = 0;
    bool hasPoints_ = false;
    int32_t minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
    uint16_t widestLine_ = 0;
};

}  // namespace tevrano::swf
