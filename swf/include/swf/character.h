// What a movie defines once and places many times: shapes, bitmaps, sprites and buttons.
#pragma once

#include <cstdint>
#include <vector>

namespace tevrano::swf {

struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color&) const = default;
};

class WriteContext;

class Character {
  public:
    virtual ~Character() = default;
    // Characters that must be defined before this one.
    virtual void dependencies(std::vector<const Character*>& out) const = 0;
    // Appends this character's definition tag(s), using ids already given to dependencies.
    virtual void define(WriteContext& ctx, uint16_t id) const = 0;
};

}  // namespace tevrano::swf
