// A JPEG picture as a character.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/character.h"

namespace tevrano::swf {

class Shape;

class Bitmap : public Character, public std::enable_shared_from_this<Bitmap> {
  public:
    // Takes the bytes of a baseline JPEG file; throws swf::Error when they are not one.
    static std::shared_ptr<Bitmap> fromJpeg(std::vector<uint8_t> data);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& data() const { return data_; }

    // A shape of the picture's size (one pixel per 20 twips) filled with the picture, its
    // top-left corner at the origin. The same shape every time.
    std::shared_ptr<Shape> shape();

    void dependencies(std::vector<const Character*>&) const override {}
    void define(WriteContext& ctx, uint16_t id) const override;

  private:
    Bitmap() = default;
    std::vector<uint8_t> data_;
    int width_ = 0, height_ = 0;
    std::weak_ptr<Shape> shape_;
};

}  // namespace tevrano::swf
