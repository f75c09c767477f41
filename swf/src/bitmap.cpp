/*
 * Wraps a JPEG file as a movie character and offers a ready-made rectangle filled with it.
 * fromJpeg() checks the data and records its size, shape() builds the rectangle from that size,
 * and define() writes the stored bytes out unchanged.
 */
#include "swf/bitmap.h"

#include "swf/format.h"
#include "swf/jpeg.h"
#include "swf/shape.h"
#include "write_context.h"

namespace tevrano::swf {

std::shared_ptr<Bitmap> Bitmap::fromJpeg(std::vector<uint8_t> data) {
    JpegInfo info = readJpeg(data.data(), data.size());
    std::shared_ptr<Bitmap> b(new Bitmap());
    // Drops whatever follows the end-of-image marker.
    data.resize(info.length);
    data.shrink_to_fit();
    b->data_ = std::move(data);
    b->width_ = info.width;
    b->height_ = info.height;
    return b;
}

std::shared_ptr<Shape> Bitmap::shape() {
    // The cache does not keep the shape alive; once the last user lets go, the next call builds a
    // new one.
    if (auto s = shape_.lock()) {
        return s;
    }
    auto s = std::make_shared<Shape>();
    uint32_t fill = s->addBitmapFill(shared_from_this(), true);
    // With y pointing down, the path right, down, left, up keeps the inside on its right.
    s->setRightFill(fill);
    double w = width_ * double(kTwipsPerPixel), h = height_ * double(kTwipsPerPixel);
    s->drawLineTo(w, 0);
    s->drawLineTo(w, h);
    s->drawLineTo(0, h);
    s->drawLineTo(0, 0);
    shape_ = s;
    return s;
}

void Bitmap::define(WriteContext& ctx, uint16_t id) const {
    std::vector<uint8_t> head = {static_cast<uint8_t>(id & 0xff), static_cast<uint8_t>(id >> 8)};
    ctx.tagWithData(TagCode::DefineBitsJpeg2, head, data_.data(), data_.size());
}

}  // namespace tevrano::swf
