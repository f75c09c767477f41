// A button: characters for its states and actions for its events.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/bits.h"
#include "swf/character.h"
#include "swf/timeline.h"

namespace tevrano::swf {

class Button : public Character {
  public:
    // State flags of a record.
    static constexpr uint8_t kUp = 0x01, kOver = 0x02, kDown = 0x04, kHit = 0x08;
    static constexpr uint8_t kAllStates = kUp | kOver | kDown | kHit;
    // Event flags of a condition action, in the bit order of the format.
    static constexpr uint16_t kMouseOver = 0x0001, kMouseOut = 0x0002, kMouseDown = 0x0004,
                              kMouseUp = 0x0008, kDragOut = 0x0010, kDragOver = 0x0020,
                              kMouseUpOutside = 0x0040, kMenuDragOver = 0x0080,
                              kMenuDragOut = 0x0100;
    static uint16_t keyPress(uint8_t key) { return static_cast<uint16_t>((key & 0x7f) << 9); }

    // Throws swf::Error when no state flag is given.
    void addCharacter(std::shared_ptr<Character> c, uint8_t states);
    // Throws swf::Error when no event flag is given.
    void addAction(std::shared_ptr<Action> a, uint16_t events);

    struct Record {
        std::shared_ptr<Character> character;
        uint8_t states;
        uint16_t depth;
        Matrix matrix;  // within the button
        ColorTransform colorTransform;
    };
    struct CondAction {
        std::shared_ptr<Action> action;
        uint16_t events;
    };
    const std::vector<Record>& records() const { return records_; }
    const std::vector<CondAction>& actions() const { return actions_; }

    void dependencies(std::vector<const Character*>& out) const override;
    void define(WriteContext& ctx, uint16_t id) const override;

  private:
    friend class Reader;
    std::vector<Record> records_;
    std::vector<CondAction> actions_;
};

}  // namespace tevrano::swf
