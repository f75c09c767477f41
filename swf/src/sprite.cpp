/*
 * Writes a nested timeline as a DefineSprite tag and takes nested sprites apart without recursion.
 * dependencies() reports what the frames place, so that those characters have ids before define()
 * looks them up. The frame tags are gathered in a separate body because the tag header carries its
 * length.
 */
#include "swf/sprite.h"

#include <string>

#include "swf/bits.h"
#include "swf/error.h"
#include "swf/tags.h"
#include "write_context.h"

namespace tevrano::swf {

Sprite::~Sprite() {
    // Frees nested sprites one after another: freeing each inside its parent would recurse
    // as deep as the nesting goes.
    std::vector<std::shared_ptr<Character>> work;
    timeline_->releaseCharacters(work);
    while (!work.empty()) {
        std::shared_ptr<Character> c = std::move(work.back());
        work.pop_back();
        // Only the last owner may empty a sprite. If A holds B and B holds C, C moves to the list
        // before B is freed.
        if (c.use_count() == 1) {
            if (auto* sprite = dynamic_cast<Sprite*>(c.get())) {
                sprite->timeline_->releaseCharacters(work);
            }
        }
    }
}

void Sprite::dependencies(std::vector<const Character*>& out) const {
    timeline_->forEachFrame([&](const Frame& f) { placedCharacters(f, out); });
}

void Sprite::define(WriteContext& ctx, uint16_t id) const {
    size_t count = timeline_->frameCount();
    if (count > 65535) {
        throw Error("a sprite has " + std::to_string(count) +
                    " frames; a sprite holds at most 65535");
    }
    std::vector<uint8_t> body;
    BitWriter head;
    head.u16(id);
    head.u16(static_cast<uint16_t>(count == 0 ? 1 : count));
    body = head.data();
    auto frame = [&](const Frame& f) {
        ctx.frameTags(body, f);
        writeShowFrame(body);
    };
    timeline_->forEachFrame(frame);
    // The header above announced one frame for an empty timeline, so one must be written.
    if (count == 0) {
        frame(Frame{});
    }
    writeEnd(body);
    writeTag(ctx.out(), TagCode::DefineSprite, body);
}

}  // namespace tevrano::swf
