// A sprite: a character with a timeline of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/character.h"
#include "swf/timeline.h"

namespace tevrano::swf {

class Sprite : public Character {
  public:
    Sprite() : timeline_(std::make_shared<Timeline>()) {}
    ~Sprite() override;
    Timeline& timeline() { return *timeline_; }
    const Timeline& timeline() const { return *timeline_; }

    void dependencies(std::vector<const Character*>& out) const override;
    void define(WriteContext& ctx, uint16_t id) const override;

  private:
    std::shared_ptr<Timeline> timeline_;
};

}  // namespace tevrano::swf
