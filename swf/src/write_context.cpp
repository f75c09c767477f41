/*
 * Assembles the movie's tags and gives characters their ids. Output is a list of chunks, either
 * owned bytes or borrowed data that is not copied. require() defines a character after all it
 * depends on, and each define() appends to out(), looking up ids through idOf(). Frame tags go to
 * a buffer of the caller's choice, so sprites can collect their own.
 */
#include "write_context.h"

#include "swf/bits.h"
#include "swf/error.h"
#include "swf/tags.h"

namespace tevrano::swf {

// Bytes after borrowed data need a new chunk to keep their order, so fetch this again after
// tagWithData() rather than keeping the reference.
std::vector<uint8_t>& WriteContext::out() {
    if (chunks_.empty() || chunks_.back().ref) {
        chunks_.emplace_back();
    }
    return chunks_.back().owned;
}

// The data is only pointed to and must stay alive and unchanged until the chunks have been used.
// The length in the header covers both parts.
void WriteContext::tagWithData(TagCode code, const std::vector<uint8_t>& head, const uint8_t* data,
                               size_t n) {
    if (head.size() + n > 0xffffffffu) {
        throw Error("a picture is larger than 4 GiB");
    }
    std::vector<uint8_t>& tags = out();
    // Picture tags always take the long header.
    writeTagHeader(tags, code, static_cast<uint32_t>(head.size() + n), true);
    tags.insert(tags.end(), head.begin(), head.end());
    Chunk c;
    c.ref = data;
    c.refSize = n;
    chunks_.push_back(std::move(c));
}

size_t WriteContext::size() const {
    size_t n = 0;
    for (const Chunk& c : chunks_) {
        n += c.ref ? c.refSize : c.owned.size();
    }
    return n;
}

uint16_t WriteContext::idOf(const Character* c) const {
    auto it = ids_.find(c);
    if (it == ids_.end()) {
        throw Error("internal error: a character is used before it is defined");
    }
    return it->second;
}

// A sprite placing a bitmap-filled shape gives the bitmap id 1, the shape 2 and the sprite 3 in a
// fresh context.
uint16_t WriteContext::require(const Character* root) {
    if (auto it = ids_.find(root); it != ids_.end()) {
        return it->second;
    }
    // Depth first, with a stack of our own: sprites may nest deeper than the call stack
    // would allow.
    struct Step {
        const Character* c;
        std::vector<const Character*> deps;
        size_t next = 0;
    };
    std::vector<Step> stack;
    auto enter = [&](const Character* c) {
        // A character stays in progress from here until it is defined, so meeting it again means a
        // cycle.
        if (inProgress_.count(c)) {
            throw Error("a sprite contains itself, directly or through other sprites");
        }
        inProgress_[c] = true;
        Step step{c, {}, 0};
        c->dependencies(step.deps);
        stack.push_back(std::move(step));
    };
    enter(root);
    while (!stack.empty()) {
        Step& top = stack.back();
        if (top.next < top.deps.size()) {
            const Character* d = top.deps[top.next++];
            // Repeated dependencies are harmless: the first is defined before its parent resumes.
            if (!ids_.count(d)) {
                enter(d);
            }
            continue;
        }
        const Character* c = top.c;
        stack.pop_back();
        if (lastId_ >= 65535) {
            throw Error(
                "the movie needs more than 65535 characters (shapes, sprites, pictures, "
                "buttons); a movie holds at most 65535");
        }
        uint16_t id = static_cast<uint16_t>(++lastId_);
        ids_[c] = id;
        c->define(*this, id);
        inProgress_.erase(c);
    }
    return ids_.at(root);
}

void WriteContext::frameTags(std::vector<uint8_t>& out, const Frame& frame) const {
    for (const FrameOp& op : frame) {
        switch (op.kind) {
            case FrameOp::Kind::Remove:
                writeRemoveObject2(out, op.place.depth);
                break;
            case FrameOp::Kind::Place:
                writePlaceObject2(
                    out, op.place,
                    op.place.kind == PlaceKind::Modify ? 0 : idOf(op.place.character.get()));
                break;
            case FrameOp::Kind::Action:
                writeDoAction(out, op.action->script().compile(version_));
                break;
        }
    }
}

}  // namespace tevrano::swf
