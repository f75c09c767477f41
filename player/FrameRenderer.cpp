// Drawing frames: the display tree of a frame painted with QPainter, masks through layers.
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "player/Player.h"
#include "player/PlayerDetail.h"

namespace tevrano::player {

using detail::ColorXf;
using detail::Node;
using detail::NodeList;

namespace {

// Beyond its edges a clipped picture repeats its edge pixels; a fill reaching further than
// this many pixels past them is cut there.
constexpr int kMaxClampPadding = 1024;

// A picture whose edge pixels continue outward by the given margins.
QImage Padded(const QImage& image, int left, int top, int right, int bottom) {
    QImage out(image.width() + left + right, image.height() + top + bottom, image.format());
    for (int y = 0; y < out.height(); ++y) {
        int sy = std::clamp(y - top, 0, image.height() - 1);
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(sy));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            dst[x] = src[std::clamp(x - left, 0, image.width() - 1)];
        }
    }
    return out;
}

// A premultiplied pixel's four bytes times k / 255, rounded, two bytes at a time.
inline uint32_t Scaled(uint32_t p, uint32_t k) {
    uint32_t rb = (p & 0x00ff00ff) * k + 0x00800080;
    rb = ((rb + ((rb >> 8) & 0x00ff00ff)) >> 8) & 0x00ff00ff;
    uint32_t ag = ((p >> 8) & 0x00ff00ff) * k + 0x00800080;
    ag = (ag + ((ag >> 8) & 0x00ff00ff)) & 0xff00ff00;
    return rb | ag;
}

// The layer, kept where the cover's alpha says, laid over the target at `at`: the
// composition modes DestinationIn and SourceOver in one pass. All three premultiplied
// 32-bit (the target may be RGB32, which is opaque). By hand: Qt spreads those modes over
// its own threads, which only costs when frames are drawn on every core already.
void Composite(QImage& target, QPoint at, const QImage& layer, const QImage& cover) {
    const int width = layer.width(), height = layer.height();
    for (int y = 0; y < height; ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(target.scanLine(at.y() + y)) + at.x();
        const auto* src = reinterpret_cast<const uint32_t*>(layer.constScanLine(y));
        const auto* a = reinterpret_cast<const uint32_t*>(cover.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            uint32_t k = a[x] >> 24;
            uint32_t p = src[x];
            if (k == 0 || p == 0) {
                continue;
            }
            if (k != 255) {
                p = Scaled(p, k);
            }
            uint32_t alpha = p >> 24;
            dst[x] = alpha == 255 ? p : p + Scaled(dst[x], 255 - alpha);
        }
    }
}

// Whether `t` maps pixels one to one onto whole device pixels: no scale but 1, no turn, a
// whole shift.
bool OneToOne(const QTransform& t) {
    constexpr double kClose = 1e-6;
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-3; };
    return t.type() <= QTransform::TxScale && std::abs(t.m11() - 1) < kClose &&
           std::abs(t.m22() - 1) < kClose && whole(t.dx()) && whole(t.dy());
}

// The pixels of the layers that masks are drawn through. Large ones (of kKeptLayer bytes or
// more, as the frames above 1440p have) are kept by each drawing thread for the frames to
// come: the conversion has its large buffers mapped one by one then, to keep its memory down,
// and mapping and faulting in such a layer anew for every frame of a transition would cost a
// fifth of the time. Smaller ones come from the heap each time. A mask drawn while another's
// layers are in use (within them) takes the next ones.
class ScratchLayers {
  public:
    ScratchLayers() : level_(Depth()++ * 2) {}
    ~ScratchLayers() { --Depth(); }
    ScratchLayers(const ScratchLayers&) = delete;
    ScratchLayers& operator=(const ScratchLayers&) = delete;

    // A transparent premultiplied image of `size`: the layer, and the cover that keeps its
    // part within the mask. Valid while this object lives.
    QImage Layer(QSize size) const { return Transparent(size, level_); }
    QImage Cover(QSize size) const { return Transparent(size, level_ + 1); }

  private:
    static std::size_t& Depth() {
        thread_local std::size_t depth = 0;
        return depth;
    }
    static constexpr std::size_t kKeptLayer = 16 * 1024 * 1024;

    static QImage Transparent(QSize size, std::size_t level) {
        const auto stride = static_cast<std::size_t>(size.width()) * 4;
        const std::size_t bytes = stride * static_cast<std::size_t>(size.height());
        if (bytes < kKeptLayer) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            return image;
        }
        thread_local std::vector<std::vector<uchar>> buffers;
        if (buffers.size() <= level)
            buffers.resize(level + 1);
        std::vector<uchar>& pixels = buffers[level];
        if (pixels.size() < bytes)
            pixels.assign(bytes, 0);
        else
            std::fill_n(pixels.begin(), bytes, uchar{0});
        return QImage(pixels.data(), size.width(), size.height(), static_cast<qsizetype>(stride),
                      QImage::Format_ARGB32_Premultiplied);
    }

    std::size_t level_;
};

class Painter {
  public:
    explicit Painter(QPainter& p, bool buttons = true) : p_(p), buttons_(buttons) {}

    // The items of a list, masks taking the items above them up to their clip depth.
    void List(const NodeList& list, size_t from, size_t to, const QTransform& base,
              const ColorXf& color, int nesting) {
        for (size_t i = from; i < to;) {
            const Node& n = list.nodes[i];
            if (n.clipDepth == 0) {
                Item(n, base, color, nesting);
                ++i;
                continue;
            }
            size_t end = i + 1;
            while (end < to && list.nodes[end].depth <= n.clipDepth) {
                ++end;
            }
            Masked(list, n, i + 1, end, base, color, nesting);
            i = end;
        }
    }

  private:
    QPainter& p_;
    bool buttons_;

    void Item(const Node& n, const QTransform& base, const ColorXf& color, int nesting) {
        if (n.button && !buttons_) {
            return;
        }
        QTransform t = n.transform * base;
        if (!t.isInvertible()) {
            return;  // scaled to nothing
        }
        ColorXf c = color.After(n.color);
        if (n.shape) {
            Shape(n, t, c);
        }
        if (n.children && nesting < kMaxNesting) {
            List(*n.children, 0, n.children->nodes.size(), t, c, nesting + 1);
        }
    }

    void Shape(const Node& n, const QTransform& t, const ColorXf& color) {
        const detail::ShapeArt& art = *n.shape;
        p_.setTransform(t);
        for (size_t k = 0; k < art.fills.size(); ++k) {
            const detail::FillArt& f = art.fills[k];
            if (!f.bitmap) {
                p_.fillPath(f.path, color.Apply(f.sourceColor));
                continue;
            }
            const detail::LazyImage* lazy = k < n.images.size() ? n.images[k].get() : nullptr;
            if (!lazy || lazy->Get().isNull()) {
                continue;  // a picture that cannot be shown shows nothing
            }
            const QImage& picture = lazy->Get();
            if (picture.isNull()) {
                continue;
            }
            Bitmap(f, color.Apply(picture), lazy->Placement());
        }
        for (const detail::LineArt& l : art.lines) {
            QPen pen(color.Apply(l.color), l.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p_.strokePath(l.path, pen);
        }
    }

    // `placement`: from the image's pixels to the movie's picture's (a stand-in's).
    void Bitmap(const detail::FillArt& f, QImage image, const QTransform& placement) {
        p_.setRenderHint(QPainter::SmoothPixmapTransform, f.smooth);
        if (f.wholePicture) {
            QTransform t = p_.transform();
            const QTransform onDevice = placement * f.bitmapMatrix * t;
            if (OneToOne(onDevice)) {
                // Copied pixel for pixel, as a picture drawn for this scale is meant to be.
                p_.resetTransform();
                p_.drawImage(QPoint(static_cast<int>(std::lround(onDevice.dx())),
                                    static_cast<int>(std::lround(onDevice.dy()))),
                             image);
            } else {
                p_.setTransform(onDevice);
                p_.drawImage(0, 0, image);
            }
            p_.setTransform(t);
            return;
        }
        QTransform matrix = placement * f.bitmapMatrix;
        if (f.clipped) {
            // The fill's extent in picture pixels: where it leaves the picture, the edge
            // pixels go on.
            bool invertible = false;
            QTransform back = f.bitmapMatrix.inverted(&invertible);
            if (!invertible) {
                return;
            }
            QRectF area = back.mapRect(f.path.controlPointRect());
            auto pad = [](double beyond) {
                return std::clamp(static_cast<int>(std::ceil(beyond - 0.01)), 0, kMaxClampPadding);
            };
            int left = pad(-area.left()), top = pad(-area.top());
            int right = pad(area.right() - image.width()),
                bottom = pad(area.bottom() - image.height());
            if (left || top || right || bottom) {
                image = Padded(image, left, top, right, bottom);
                matrix = QTransform::fromTranslate(-left, -top) * matrix;
            }
        }
        QBrush brush(image);
        brush.setTransform(matrix);
        p_.fillPath(f.path, brush);
    }

    // Items from..to of the list, seen through the mask: drawn into a layer the size of the
    // mask's extent, which keeps them only where the mask covers.
    void Masked(const NodeList& list, const Node& mask, size_t from, size_t to,
                const QTransform& base, const ColorXf& color, int nesting) {
        if (from == to) {
            return;
        }
        QRectF extent = Extent(mask, base, nesting);
        QRect box = extent.toAlignedRect().intersected(Device());
        if (box.isEmpty()) {
            return;
        }
        QTransform shift = base * QTransform::fromTranslate(-box.left(), -box.top());
        const ScratchLayers scratch;
        QImage layer = scratch.Layer(box.size());
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            Painter(lp, buttons_).List(list, from, to, shift, color, nesting);
            // Premultiplied 32-bit like the layer: Qt draws other formats far slower, and
            // spreads them over its own threads.
            QImage cover = scratch.Cover(box.size());
            {
                QPainter cp(&cover);
                cp.setRenderHint(QPainter::Antialiasing);
                Painter(cp).Coverage(mask, shift, nesting);
            }
            lp.end();
            auto* target = dynamic_cast<QImage*>(p_.device());
            if (target && target->isDetached() &&
                (target->format() == QImage::Format_ARGB32_Premultiplied ||
                 target->format() == QImage::Format_RGB32)) {
                // Written straight into the pixels the painter draws on: detached, they
                // stay where the painter has them.
                Composite(*target, box.topLeft(), layer, cover);
                return;
            }
            QImage kept(box.size(), QImage::Format_ARGB32_Premultiplied);
            kept.fill(Qt::transparent);
            Composite(kept, QPoint(0, 0), layer, cover);
            p_.resetTransform();
            p_.drawImage(box.topLeft(), kept);
        }
    }

    QRect Device() const { return QRect(0, 0, p_.device()->width(), p_.device()->height()); }

    // What a mask covers, opaque.
    void Coverage(const Node& n, const QTransform& base, int nesting) {
        QTransform t = n.transform * base;
        if (!t.isInvertible()) {
            return;
        }
        if (n.shape) {
            p_.setTransform(t);
            for (const detail::FillArt& f : n.shape->fills) {
                p_.fillPath(f.path, Qt::black);
            }
            for (const detail::LineArt& l : n.shape->lines) {
                p_.strokePath(l.path,
                              QPen(Qt::black, l.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            }
        }
        if (n.children && nesting < kMaxNesting) {
            for (const Node& c : n.children->nodes) {
                if (c.clipDepth == 0) {
                    Coverage(c, t, nesting + 1);
                }
            }
        }
    }

    // The device rectangle a node can touch.
    static QRectF Extent(const Node& n, const QTransform& base, int nesting) {
        QTransform t = n.transform * base;
        QRectF r;
        if (!t.isInvertible()) {
            return r;
        }
        if (n.shape && !n.shape->bounds.isEmpty()) {
            r = t.mapRect(n.shape->bounds);
        }
        if (n.children && nesting < kMaxNesting) {
            for (const Node& c : n.children->nodes) {
                r = r.united(Extent(c, t, nesting + 1));
            }
        }
        return r;
    }
};

}  // namespace

FrameRenderer::FrameRenderer(const MoviePlayer& player, const FrameView& view)
    : size_(player.StageSize()), background_(player.Background()), buttons_(view.buttons) {
    const QRectF area = view.area.isEmpty() ? QRectF(QPointF(0, 0), QSizeF(size_)) : view.area;
    if (!view.size.isEmpty()) {
        size_ = view.size;
    } else if (!view.area.isEmpty()) {
        size_ = QSize(static_cast<int>(std::ceil(area.width())),
                      static_cast<int>(std::ceil(area.height())));
    }
    view_ = QTransform::fromTranslate(-area.left(), -area.top()) *
            QTransform::fromScale(size_.width() / area.width(), size_.height() / area.height());
}

QImage FrameRenderer::Draw(const PlayerFrame& frame) const {
    QImage image(size_, QImage::Format_ARGB32_Premultiplied);
    Draw(frame, image);
    return image;
}

void FrameRenderer::Draw(const PlayerFrame& frame, QImage& image) const {
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(image.rect(), background_);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    if (!frame.root_) {
        return;
    }
    Painter(p, buttons_)
        .List(*frame.root_, 0, frame.root_->nodes.size(),
              detail::StageTransform(*frame.movie_) * view_, ColorXf{}, 0);
}

}  // namespace tevrano::player
