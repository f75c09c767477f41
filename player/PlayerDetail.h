// Inside the player: a movie prepared for drawing (shapes as painter paths, pictures decoded
// when first drawn) and the immutable display trees that frames are made of.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "swf/movie.h"

namespace tevrano::player::detail {

// A colour transform as the format applies it: c * mult + add per channel (R, G, B, A), on
// 0..255 values, clamped.
struct ColorXf {
    std::array<float, 4> mult{1, 1, 1, 1};
    std::array<float, 4> add{0, 0, 0, 0};
    bool identity = true;

    static ColorXf From(const swf::ColorTransform& t);
    // This transform applied after `inner`.
    ColorXf After(const ColorXf& inner) const;
    QColor Apply(const swf::Color& c) const;
    // A copy of the picture with the transform applied to every pixel.
    QImage Apply(const QImage& image) const;
};

// A picture drawn in place of one of the movie's: `draw` makes it, and it covers `area` of
// the movie's picture, in that picture's pixels (the whole picture when empty).
struct StandIn {
    std::function<QImage()> draw;
    QRectF area;
};

// A picture, decoded (or, for a stand-in, drawn) the first time a frame that shows it is
// drawn, on whichever thread draws it. Freed when no frame shows it any more.
class LazyImage {
  public:
    LazyImage(std::shared_ptr<const swf::Bitmap> bitmap, std::shared_ptr<const StandIn> standIn)
        : bitmap_(std::move(bitmap)), standIn_(std::move(standIn)) {}
    // The picture as Format_RGB32; a null image when the data cannot be decoded. What a
    // stand-in's drawing throws goes to the caller (and the next call draws it again).
    const QImage& Get() const;
    // From the pixels of Get() to the movie's picture's pixels (after Get()).
    const QTransform& Placement() const { return placement_; }

  private:
    std::shared_ptr<const swf::Bitmap> bitmap_;
    std::shared_ptr<const StandIn> standIn_;
    mutable std::once_flag once_;
    mutable QImage image_;
    mutable QTransform placement_;
};

struct FillArt {
    QPainterPath path;  // in the shape's twips, odd-even
    bool bitmap = false;
    swf::Color sourceColor;   // before a colour transform
    int slot = -1;            // bitmap fills: the picture's slot in the movie
    QTransform bitmapMatrix;  // picture pixels to the shape's twips
    bool clipped = true;      // the picture's edge pixels continue beyond it; else it repeats
    bool smooth = true;
    // The fill is the picture's own rectangle, as a picture placed on its own is: drawn as an
    // image, the fastest way.
    bool wholePicture = false;
};

struct LineArt {
    QPainterPath path;
    swf::Color color;
    double width = 0;  // twips; 0 draws a hairline
};

// A shape as painter paths: one closed odd-even path per fill, the lines as strokes.
struct ShapeArt {
    std::vector<FillArt> fills;
    std::vector<LineArt> lines;
    QRectF bounds;  // in twips, lines included
    // Whether a point (in the shape's twips) lies in a fill.
    bool Contains(const QPointF& p) const;
    // The filled area as one path (fills united), for hit areas.
    QPainterPath Area() const;
};

// The characters of one movie, prepared once.
struct Movie {
    std::shared_ptr<const swf::Movie> model;
    QRectF stage;  // in twips, from the origin
    QColor background;
    std::unordered_map<const swf::Character*, std::shared_ptr<const ShapeArt>> shapes;
    // Pictures by slot, as bitmap fills name them.
    std::vector<std::shared_ptr<const swf::Bitmap>> bitmaps;
    std::unordered_map<const swf::Bitmap*, int> slotOf;
};

struct NodeList;

// One item of a display list: a shape, or a sprite or button with the items inside it.
struct Node {
    uint16_t depth = 0;
    uint16_t clipDepth = 0;  // non-zero: a mask of the items above it up to this depth
    QTransform transform;    // to the parent's twips
    ColorXf color;
    std::shared_ptr<const ShapeArt> shape;
    // The pictures of the shape's bitmap fills, by fill; null for the other fills.
    std::vector<std::shared_ptr<const LazyImage>> images;
    std::shared_ptr<const NodeList> children;
    bool button = false;  // the node is a button (its children are its state's characters)
};

struct NodeList {
    std::vector<Node> nodes;  // by depth, lowest first
};

// Whether two lists draw the same, leaving buttons out.
bool SameWithoutButtons(const NodeList& a, const NodeList& b);

// Builds the painter paths of a shape of the movie library.
std::shared_ptr<ShapeArt> BuildShapeArt(const swf::Shape& shape, const Movie& movie);

// From the format's matrix (16.16 fixed point, twips).
QTransform ToTransform(const swf::Matrix& m);
// From the movie's twips to stage pixels, the stage's top-left corner at (0, 0): what a frame
// is drawn through and what a press on the stage is tested against.
QTransform StageTransform(const Movie& movie);

}  // namespace tevrano::player::detail
