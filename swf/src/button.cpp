/*
 * Collects the shapes and actions of a button and writes them as one DefineButton2 tag.
 * addCharacter() and addAction() check and store their input in call order. define() later writes
 * the shape records, then the actions, and links the two parts by byte offsets. Every shape needs
 * an id that the write context can look up.
 */
#include "swf/button.h"

#include "swf/bits.h"
#include "swf/error.h"
#include "write_context.h"

namespace tevrano::swf {

void Button::addCharacter(std::shared_ptr<Character> c, uint8_t states) {
    if (!c) {
        throw Error("nothing to add to the button");
    }
    // Bits outside kAllStates do not count, and they are masked off again when the record is
    // stored.
    if ((states & kAllStates) == 0) {
        throw Error(
            "a button shape needs at least one state: SWFBUTTON_HIT, SWFBUTTON_UP, "
            "SWFBUTTON_DOWN or SWFBUTTON_OVER");
    }
    // Depths are the record's position counted from 1, so this limit keeps them within 16 bits.
    if (records_.size() >= 65535) {
        throw Error("a button holds at most 65535 shapes");
    }
    records_.push_back(Record{std::move(c), static_cast<uint8_t>(states & kAllStates),
                              static_cast<uint16_t>(records_.size() + 1), Matrix{},
                              ColorTransform{}});
}

void Button::addAction(std::shared_ptr<Action> a, uint16_t events) {
    if (!a) {
        throw Error("no action to add to the button");
    }
    if (events == 0) {
        throw Error("a button action needs at least one event, such as SWFBUTTON_MOUSEUP");
    }
    actions_.push_back(CondAction{std::move(a), events});
}

// Names the characters whose ids define() will ask for. The pointers stay owned by records_, and a
// character added twice is listed twice.
void Button::dependencies(std::vector<const Character*>& out) const {
    for (const Record& r : records_) {
        out.push_back(r.character.get());
    }
}

void Button::define(WriteContext& ctx, uint16_t id) const {
    BitWriter w;
    w.u16(id);
    w.u8(0);  // not a menu button
    // The place of the offset to the actions, known only once the records are written. It stays 0
    // when there are no actions.
    size_t offsetAt = w.size();
    w.u16(0);
    for (const Record& r : records_) {
        w.u8(r.states);
        w.u16(ctx.idOf(r.character.get()));
        w.u16(r.depth);
        writeMatrix(w, r.matrix);
        writeColorTransform(w, r.colorTransform);
    }
    w.u8(0);  // end of the records
    if (!actions_.empty()) {
        // Counted from the offset field itself, not from the start of the tag.
        size_t offset = w.size() - offsetAt;
        if (offset > 0xffff) {
            throw Error("a button has too many shapes");
        }
        w.data()[offsetAt] = static_cast<uint8_t>(offset & 0xff);
        w.data()[offsetAt + 1] = static_cast<uint8_t>(offset >> 8);
    }
    for (size_t i = 0; i < actions_.size(); ++i) {
        std::vector<uint8_t> code = actions_[i].action->script().compile(ctx.version());
        // The 4 covers the size and event fields, so the size leads from one action to the next:
        // 10 bytes of code give 14.
        size_t size = 4 + code.size();
        if (size > 0xffff) {
            throw Error("a button action is too long");
        }
        // A size of 0 marks the last action.
        w.u16(i + 1 < actions_.size() ? static_cast<uint16_t>(size) : 0);
        w.u16(actions_[i].events);
        w.bytes(code);
    }
    writeTag(ctx.out(), TagCode::DefineButton2, w.data());
}

}  // namespace tevrano::swf
