// Shapes of the movie library as painter paths, pictures decoded on demand, and the colour
// transforms of placements.
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

#include "player/PlayerDetail.h"

namespace tevrano::player::detail {

QTransform StageTransform(const Movie& movie) {
    // Qt applies the left factor first: the stage's corner is moved to the origin in twips, then
    // the result is scaled. With the corner at (100, 0) and 20 twips to the pixel, the point (300,
    // 200) becomes (200, 200), then (10, 10).
    return QTransform::fromTranslate(-movie.stage.left(), -movie.stage.top()) *
           QTransform::fromScale(1.0 / swf::kTwipsPerPixel, 1.0 / swf::kTwipsPerPixel);
}

QTransform ToTransform(const swf::Matrix& m) {
    // The four factors are 16.16 fixed point, so 65536 is 1.0 and 32768 is 0.5. The translation is
    // already in twips and is taken as it is.
    constexpr double k = 1.0 / 65536.0;
    return QTransform(m.a * k, m.b * k, m.c * k, m.d * k, m.tx, m.ty);
}

ColorXf ColorXf::From(const swf::ColorTransform& t) {
    ColorXf x;
    // Multipliers are in 256ths: 256 leaves a channel alone, 128 halves it. The added terms stay
    // on the 0..255 scale.
    x.mult = {t.multR / 256.0f, t.multG / 256.0f, t.multB / 256.0f, t.multA / 256.0f};
    x.add = {float(t.addR), float(t.addG), float(t.addB), float(t.addA)};
    x.identity = !t.hasMult() && !t.hasAdd();
    return x;
}

ColorXf ColorXf::After(const ColorXf& inner) const {
    if (identity) {
        return inner;
    }
    if (inner.identity) {
        return *this;
    }
    // Putting c * m1 + a1 into c * m2 + a2 gives c * (m1 * m2) + (a1 * m2 + a2). With 0.5 and 100
    // inside, 0.5 and 10 outside, that is 0.25 and 60: a channel of 200 ends at 110 either way.
    // Nothing is clamped here, only when the result is applied to a colour.
    ColorXf x;
    for (int i = 0; i < 4; ++i) {
        x.mult[i] = inner.mult[i] * mult[i];
        x.add[i] = inner.add[i] * mult[i] + add[i];
    }
    x.identity = false;
    return x;
}

namespace {
// Rounds to the nearest whole number, then clamps: 127.5 gives 128, 300 gives 255 and -4 gives 0.
int Channel(float v) {
    return std::clamp(static_cast<int>(std::lround(v)), 0, 255);
}
}  // namespace

QColor ColorXf::Apply(const swf::Color& c) const {
    if (identity) {
        return QColor(c.r, c.g, c.b, c.a);
    }
    return QColor(Channel(c.r * mult[0] + add[0]), Channel(c.g * mult[1] + add[1]),
                  Channel(c.b * mult[2] + add[2]), Channel(c.a * mult[3] + add[3]));
}

QImage ColorXf::Apply(const QImage& image) const {
    // The picture comes back in its own format here, while a transformed one is premultiplied, so
    // callers must not count on one format.
    if (identity) {
        return image;
    }
    // The transform works on plain colour values, which premultiplied pixels are not, and the loop
    // needs 32-bit pixels to read them as QRgb. The first scanLine() detaches the copy, so the
    // caller's picture stays unchanged.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            QRgb p = line[x];
            line[x] =
                qRgba(Channel(qRed(p) * mult[0] + add[0]), Channel(qGreen(p) * mult[1] + add[1]),
                      Channel(qBlue(p) * mult[2] + add[2]), Channel(qAlpha(p) * mult[3] + add[3]));
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

const QImage& LazyImage::Get() const {
    // Threads that arrive while another one is at work wait here until image_ and placement_ are
    // set; from then on both are only read.
    std::call_once(once_, [this] {
        if (standIn_) {
            QImage drawn = standIn_->draw();
            if (drawn.isNull()) {
                return;
            }
            const QRectF area = standIn_->area.isEmpty()
                                    ? QRectF(0, 0, bitmap_->width(), bitmap_->height())
                                    : standIn_->area;
            // Scales the drawing to the area's size, then moves it to the area's corner: 800
            // pixels drawn for an area 400 wide at x = 100 scale by 0.5, so the right edge lands
            // at 500. Worked out before the next statement, which may move `drawn` away.
            placement_ = QTransform::fromScale(area.width() / drawn.width(),
                                               area.height() / drawn.height()) *
                         QTransform::fromTranslate(area.left(), area.top());
            image_ = drawn.format() == QImage::Format_RGB32
                         ? std::move(drawn)
                         : drawn.convertToFormat(QImage::Format_RGB32);
            return;
        }
        const std::vector<uint8_t>& data = bitmap_->data();
        QImage decoded;
        decoded.loadFromData(data.data(), static_cast<int>(data.size()), "JPEG");
        // Data that does not decode leaves image_ null for good, as the once flag is set all the
        // same.
        if (!decoded.isNull()) {
            image_ = decoded.convertToFormat(QImage::Format_RGB32);
        }
    });
    return image_;
}

bool ShapeArt::Contains(const QPointF& p) const {
    // A cheap test before the costly ones on the paths. The bounds include the lines, but only
    // fills are tested below, so a shape made of lines alone contains no point.
    if (!bounds.contains(p)) {
        return false;
    }
    for (const FillArt& f : fills) {
        if (f.path.contains(p)) {
            return true;
        }
    }
    return false;
}

QPainterPath ShapeArt::Area() const {
    QPainterPath area;
    area.setFillRule(Qt::WindingFill);
    for (const FillArt& f : fills) {
        // United one at a time rather than appended as sub-paths, so that places where fills
        // overlap stay part of the area whatever direction their contours run in.
        area = area.united(f.path);
    }
    return area;
}

namespace {

struct Point {
    // Whole twips, so edges can be joined by exact comparison, without a tolerance.
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
    bool operator<(const Point& o) const { return x != o.x ? x < o.x : y < o.y; }
};

struct Edge {
    Point from, to, control;
    bool curve = false;
    // A quadratic curve has the same control point in both directions, so only its ends are
    // swapped.
    Edge Reversed() const { return Edge{to, from, control, curve}; }
};

// The edges of one fill joined into closed contours. With the odd-even rule the area does
// not depend on how the edges are chained, only on every contour being closed, which the
// edges of a fill are when the shape is well formed; an open chain is closed straight.
QPainterPath Contours(const std::vector<Edge>& edges) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    // Several edges may start at one point, where contours touch, hence a multimap.
    std::multimap<Point, size_t> starts;
    for (size_t i = 0; i < edges.size(); ++i) {
        starts.emplace(edges[i].from, i);
    }
    std::vector<bool> used(edges.size(), false);
    auto add = [&](const Edge& e) {
        if (e.curve) {
            path.quadTo(e.control.x, e.control.y, e.to.x, e.to.y);
        } else {
            path.lineTo(e.to.x, e.to.y);
        }
    };
    for (size_t first = 0; first < edges.size(); ++first) {
        if (used[first]) {
            continue;
        }
        used[first] = true;
        const Edge& e0 = edges[first];
        path.moveTo(e0.from.x, e0.from.y);
        add(e0);
        Point at = e0.to;
        // Follows the chain until it is back at its first point. Every round uses up one edge, so
        // the walk ends even when the edges do not close.
        while (!(at == e0.from)) {
            // The first unused edge that starts where this one ends, earliest drawn first.
            size_t next = edges.size();
            auto [lo, hi] = starts.equal_range(at);
            for (auto it = lo; it != hi; ++it) {
                if (!used[it->second] && (next == edges.size() || it->second < next)) {
                    next = it->second;
                }
            }
            if (next == edges.size()) {
                break;
            }
            used[next] = true;
            add(edges[next]);
            at = edges[next].to;
        }
        path.closeSubpath();
    }
    return path;
}

// Whether the edges are the four sides of the picture's rectangle, as the matrix places it.
bool IsPictureRectangle(const std::vector<Edge>& edges, const QTransform& matrix,
                        const swf::Bitmap& bitmap) {
    if (edges.size() != 4 || !matrix.isAffine()) {
        return false;
    }
    std::vector<QPointF> corners;
    for (QPointF c : {QPointF(0, 0), QPointF(bitmap.width(), 0),
                      QPointF(bitmap.width(), bitmap.height()), QPointF(0, bitmap.height())}) {
        corners.push_back(matrix.map(c));
    }
    auto corner = [&](const Point& p) {
        return std::any_of(corners.begin(), corners.end(), [&](const QPointF& c) {
            // The mapped corners can be fractional while edges end on whole twips: 333 pixels at a
            // scale of 10.0005 reach 3330.17, which must still match an edge ending at 3330.
            return std::abs(c.x() - p.x) < 0.5 && std::abs(c.y() - p.y) < 0.5;
        });
    };
    // Four straight edges from corner to corner, each side once: with four distinct corners
    // and no edge from a corner to itself or across, that is the rectangle's outline.
    std::vector<std::pair<Point, Point>> sides;
    for (const Edge& e : edges) {
        if (e.curve || !corner(e.from) || !corner(e.to) || e.from == e.to ||
            (e.from.x != e.to.x && e.from.y != e.to.y)) {
            return false;
        }
        // Kept with the smaller point first, so that a side and the same side drawn backwards
        // count as one.
        Point a = e.from, b = e.to;
        if (b < a) {
            std::swap(a, b);
        }
        if (std::find(sides.begin(), sides.end(), std::make_pair(a, b)) != sides.end()) {
            return false;
        }
        sides.emplace_back(a, b);
    }
    // A picture turned by a quarter also has upright sides and passes the tests above. Only moves
    // and scales, mirrored ones included, are accepted here.
    return matrix.type() <= QTransform::TxScale;
}

// A painter path fills some caches of its own on first use: its bounds, and the form that
// the painter draws. Made here, once, on the thread that prepares the movie, so that frames
// drawn on many threads at once only read them.
void WarmUp(const ShapeArt& art) {
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    p.setRenderHint(QPainter::Antialiasing);
    for (const FillArt& f : art.fills) {
        f.path.boundingRect();
        f.path.controlPointRect();
        p.fillPath(f.path, Qt::black);
    }
    for (const LineArt& l : art.lines) {
        l.path.boundingRect();
        l.path.controlPointRect();
        p.strokePath(l.path, QPen(Qt::black, l.width));
    }
}

}  // namespace

std::shared_ptr<ShapeArt> BuildShapeArt(const swf::Shape& shape, const Movie& movie) {
    auto art = std::make_shared<ShapeArt>();
    const auto& fills = shape.fills();
    const auto& lines = shape.lines();
    // Styles are numbered from 1, with 0 for none, so the lists have one entry more than there are
    // styles and entry 0 stays unused.
    std::vector<std::vector<Edge>> fillEdges(fills.size() + 1);
    // Lines are kept in drawing order, a new sub-path where the pen jumps.
    std::vector<QPainterPath> linePaths(lines.size() + 1);
    std::vector<Point> lineEnds(lines.size() + 1);
    std::vector<bool> lineOpen(lines.size() + 1, false);
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    Point pen;
    for (const swf::ShapeRecord& r : shape.records()) {
        if (r.kind == swf::ShapeRecord::Kind::Style) {
            // A move sets the pen to an absolute place, unlike the edges, which are relative to
            // it. A style that the record does not mention keeps its value from earlier records.
            if (r.hasMove) {
                pen = Point{r.moveX, r.moveY};
            }
            if (r.hasFill0) {
                fill0 = r.fill0;
            }
            if (r.hasFill1) {
                fill1 = r.fill1;
            }
            if (r.hasLine) {
                line = r.line;
            }
            continue;
        }
        Edge e;
        e.from = pen;
        if (r.kind == swf::ShapeRecord::Kind::Line) {
            e.to = Point{pen.x + r.dx, pen.y + r.dy};
        } else {
            e.curve = true;
            // The control point is relative to the pen, and the end to the control point: from
            // (100, 100), steps of (50, 0) and (0, 50) give a control point at (150, 100) and an
            // end at (150, 150).
            e.control = Point{pen.x + r.dx, pen.y + r.dy};
            e.to = Point{e.control.x + r.ax, e.control.y + r.ay};
        }
        pen = e.to;
        // The fill on the right of an edge runs along it; the fill on its left, against it.
        if (fill1 > 0 && fill1 <= fills.size()) {
            fillEdges[fill1].push_back(e);
        }
        if (fill0 > 0 && fill0 <= fills.size()) {
            fillEdges[fill0].push_back(e.Reversed());
        }
        if (line > 0 && line <= lines.size()) {
            QPainterPath& lp = linePaths[line];
            // lineOpen is needed besides the end point: lineEnds starts at (0, 0), which would
            // otherwise pass for the end of an earlier line there.
            if (!lineOpen[line] || !(lineEnds[line] == e.from)) {
                lp.moveTo(e.from.x, e.from.y);
                lineOpen[line] = true;
            }
            if (e.curve) {
                lp.quadTo(e.control.x, e.control.y, e.to.x, e.to.y);
            } else {
                lp.lineTo(e.to.x, e.to.y);
            }
            lineEnds[line] = e.to;
        }
    }
    QRectF bounds;
    for (size_t i = 1; i <= fills.size(); ++i) {
        // Styles without edges are left out, so a position in art->fills is not the style's
        // number.
        if (fillEdges[i].empty()) {
            continue;
        }
        const swf::FillStyle& style = fills[i - 1];
        FillArt f;
        f.path = Contours(fillEdges[i]);
        // The box of the control points encloses the curves. It may be larger than the fill, but
        // never cuts into it.
        bounds = bounds.united(f.path.controlPointRect());
        if (style.type == swf::FillStyle::Type::Solid) {
            f.sourceColor = style.color;
        } else {
            f.bitmap = true;
            // Prepare numbers a shape's pictures before it has the shape built; a picture that is
            // not in the map gets slot -1.
            auto slot = movie.slotOf.find(style.bitmap.get());
            f.slot = slot == movie.slotOf.end() ? -1 : slot->second;
            f.bitmapMatrix = ToTransform(style.matrix);
            // Two independent choices make four types: clipped or tiled, smooth or hard.
            // ClippedBitmapHard, for one, is clipped but not smooth.
            f.clipped = style.type == swf::FillStyle::Type::ClippedBitmap ||
                        style.type == swf::FillStyle::Type::ClippedBitmapHard;
            f.smooth = style.type == swf::FillStyle::Type::ClippedBitmap ||
                       style.type == swf::FillStyle::Type::TiledBitmap;
            f.wholePicture = IsPictureRectangle(fillEdges[i], f.bitmapMatrix, *style.bitmap);
        }
        art->fills.push_back(std::move(f));
    }
    for (size_t i = 1; i <= lines.size(); ++i) {
        if (linePaths[i].isEmpty()) {
            continue;
        }
        LineArt l;
        l.path = linePaths[i];
        l.color = lines[i - 1].color;
        l.width = lines[i - 1].width;
        double half = std::max(l.width, 20.0) / 2;
        bounds = bounds.united(l.path.controlPointRect().adjusted(-half, -half, half, half));
        art->lines.push_back(std::move(l));
    }
    art->bounds = bounds;
    // Done last, when the paths are final: changing one afterwards would drop the caches made
    // here.
    WarmUp(*art);
    return art;
}

}  // namespace tevrano::player::detail
