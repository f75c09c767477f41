// Building the display: the items that a frame places, changes and removes, a button's
// characters for its state, and the display list that a goto jumps to.
#include "player/PlayerState.h"

#include <algorithm>

namespace tevrano::player {

// Applies the operations of frames to display lists, with one item for each depth. Enter hands a
// frame's operations to Do, which makes, changes or removes items and only queues actions. Make
// fills an item through Apply and SetCharacter, and SetCharacter enters frame 0 of a sprite or
// calls Face for a button, so one placement can build a whole subtree. Goto first works out the
// wanted list as data, then reuses or rebuilds items. An item's `within` must be set before
// SetCharacter, which passes it on as the parent of the item's own container.
std::unique_ptr<Instance> MoviePlayer::State::Make(const swf::Character* c, const swf::PlaceOp& op,
                                                   int frame, Container& within) {
    auto inst = std::make_unique<Instance>();
    inst->id = nextId++;
    inst->depth = op.depth;
    inst->placedFrame = frame;
    inst->bornAt = ticks;
    inst->within = &within;
    Apply(*inst, op);
    SetCharacter(*inst, c);
    return inst;
}

// Copies only the fields flagged as present, so a Modify that carries just a colour leaves the
// matrix, clip depth and name as they were.
void MoviePlayer::State::Apply(Instance& inst, const swf::PlaceOp& op) {
    if (op.hasMatrix) {
        inst.matrix = op.matrix;
    }
    if (op.hasColorTransform) {
        inst.color = op.colorTransform;
    }
    if (op.hasClip) {
        inst.clipDepth = op.clip;
    }
    if (op.hasName) {
        inst.name = op.name;
    }
}

// Starts the character from its beginning, dropping the old timeline and face. The item's id,
// depth, matrix and placedFrame stay.
void MoviePlayer::State::SetCharacter(Instance& inst, const swf::Character* c) {
    inst.character = c;
    inst.timeline.reset();
    inst.face.reset();
    if (dynamic_cast<const swf::Shape*>(c)) {
        inst.kind = Instance::Kind::Shape;
    } else if (auto* sprite = dynamic_cast<const swf::Sprite*>(c)) {
        inst.kind = Instance::Kind::Sprite;
        auto t = std::make_shared<Timeline>();
        t->frames = &sprite->timeline().frames();
        t->owner = &inst;
        t->up = inst.within;
        // Stored before Enter runs: an action in frame 0 makes Do call Self, which reads
        // owner->timeline and would otherwise find it null.
        inst.timeline = t;
        if (!t->frames->empty()) {
            Enter(*t, 0);
        }
    } else if (dynamic_cast<const swf::Button*>(c)) {
        inst.kind = Instance::Kind::Button;
        inst.buttonState = swf::Button::kUp;
        Face(inst);
    } else {
        // A null character ends here too, as each dynamic_cast then gives null. The item holds its
        // depth, but Nodes makes no node for it.
        inst.kind = Instance::Kind::Nothing;
    }
}

// The button's characters for its state.
void MoviePlayer::State::Face(Instance& inst) {
    auto* button = static_cast<const swf::Button*>(inst.character);
    auto face = std::make_unique<Container>();
    face->owner = &inst;
    face->up = inst.within;
    for (const swf::Button::Record& r : button->records()) {
        if (!(r.states & inst.buttonState)) {
            continue;
        }
        swf::PlaceOp op;
        op.depth = r.depth;
        op.hasMatrix = true;
        op.matrix = r.matrix;
        op.hasColorTransform = true;
        op.colorTransform = r.colorTransform;
        // The first matching record at a depth wins, as a Place on an occupied depth is ignored in
        // Do.
        if (!face->list.count(r.depth)) {
            face->list[r.depth] = Make(r.character.get(), op, 0, *face);
        }
    }
    // The new items already point to this container as their parent; moving the unique pointer
    // leaves its address valid. Sprites inside the button start again at frame 0 on each call.
    inst.face = std::move(face);
    if (inst.within) {
        inst.within->Touch();
    }
}

void MoviePlayer::State::Remove(Container& c, uint16_t depth) {
    auto it = c.list.find(depth);
    if (it == c.list.end()) {
        return;
    }
    c.list.erase(it);
    c.Touch();
}

// Does one operation of a frame of `t`, entered in order.
void MoviePlayer::State::Do(Timeline& t, const swf::FrameOp& op, int frame) {
    switch (op.kind) {
        case swf::FrameOp::Kind::Remove:
            Remove(t, op.place.depth);
            return;
        case swf::FrameOp::Kind::Action:
            queue.push_back(
                Queued{std::static_pointer_cast<Timeline>(Self(t)), &op.action->script()});
            return;
        case swf::FrameOp::Kind::Place:
            break;
    }
    const swf::PlaceOp& p = op.place;
    auto it = t.list.find(p.depth);
    switch (p.kind) {
        case swf::PlaceKind::Place:
            if (it == t.list.end()) {
                t.list[p.depth] = Make(p.character.get(), p, frame, t);
                t.Touch();
            }
            return;
        case swf::PlaceKind::Modify:
            if (it != t.list.end()) {
                Apply(*it->second, p);
                t.Touch();
            }
            return;
        case swf::PlaceKind::Replace:
            if (it == t.list.end()) {
                t.list[p.depth] = Make(p.character.get(), p, frame, t);
            } else {
                Apply(*it->second, p);
                // With the same character the item carries on, a sprite at its present frame.
                // Either way placedFrame stays that of the first placement, by which Goto
                // recognises the item.
                if (it->second->character != p.character.get()) {
                    SetCharacter(*it->second, p.character.get());
                }
            }
            t.Touch();
            return;
    }
}

// The shared pointer that holds a timeline: the main one, or its sprite's.
std::shared_ptr<Timeline> MoviePlayer::State::Self(Timeline& t) {
    if (&t == main.get()) {
        return main;
    }
    return t.owner->timeline;
}

// Enters the frame that follows the current one, or the first.
void MoviePlayer::State::Enter(Timeline& t, int frame) {
    for (const swf::FrameOp& op : (*t.frames)[frame]) {
        Do(t, op, frame);
    }
    t.current = frame;
}

// Goes to a frame as a goto does: the display list becomes the one the frame has when
// played from the start; what stays at its depth from the same placement keeps its state
// (a sprite its frame). Only the target frame's actions run.
void MoviePlayer::State::Goto(Timeline& t, int target) {
    target = std::clamp(target, 0, static_cast<int>(t.frames->size()) - 1);
    if (target == t.current) {
        return;
    }
    if (target == t.current + 1) {
        Enter(t, target);
        return;
    }
    struct Want {
        const swf::Character* character = nullptr;
        swf::PlaceOp op;
        int placedFrame = 0;
    };
    std::map<uint16_t, Want> want;
    // Replays the operations as data under the same rules as Do, making no items for the frames
    // between. A Place at depth 5 in frame 2 and a Modify in frame 6 give, for target 8, one entry
    // with placedFrame 2 and both merged.
    for (int f = 0; f <= target; ++f) {
        for (const swf::FrameOp& op : (*t.frames)[f]) {
            if (op.kind == swf::FrameOp::Kind::Remove) {
                want.erase(op.place.depth);
                continue;
            }
            if (op.kind != swf::FrameOp::Kind::Place) {
                continue;
            }
            const swf::PlaceOp& p = op.place;
            auto it = want.find(p.depth);
            if (p.kind == swf::PlaceKind::Modify) {
                if (it != want.end()) {
                    Merge(it->second.op, p);
                }
            } else if (p.kind == swf::PlaceKind::Replace && it != want.end()) {
                Merge(it->second.op, p);
                it->second.character = p.character.get();
            } else if (it == want.end()) {
                want[p.depth] = Want{p.character.get(), p, f};
            }
        }
    }
    for (auto it = t.list.begin(); it != t.list.end();) {
        auto w = want.find(it->first);
        // placedFrame tells apart two placements of one character. If the item from frame 2 is
        // removed in 4 and the character placed again in 5, a goto from 3 to 8 compares 5 with 2
        // and builds a new item.
        if (w != want.end() && w->second.character == it->second->character &&
            w->second.placedFrame == it->second->placedFrame) {
            Instance& inst = *it->second;
            // Fields that the merged operation lacks go back to their defaults: after a jump
            // backwards the item may still hold values set in a frame beyond the target.
            inst.matrix = w->second.op.hasMatrix ? w->second.op.matrix : swf::Matrix{};
            inst.color = w->second.op.hasColorTransform ? w->second.op.colorTransform
                                                        : swf::ColorTransform{};
            inst.clipDepth = w->second.op.hasClip ? w->second.op.clip : 0;
            inst.name = w->second.op.hasName ? w->second.op.name : std::string();
            want.erase(w);
            ++it;
        } else {
            it = t.list.erase(it);
        }
    }
    // Goes up by depth. A new sprite enters its frame 0 here, so its actions are queued ahead of
    // the target frame's.
    for (auto& [depth, w] : want) {
        t.list[depth] = Make(w.character, w.op, w.placedFrame, t);
    }
    t.Touch();
    t.current = target;
    for (const swf::FrameOp& op : (*t.frames)[target]) {
        if (op.kind == swf::FrameOp::Kind::Action) {
            queue.push_back(Queued{Self(t), &op.action->script()});
        }
    }
}

// Follows the field rules of Apply, but a flag once set stays set, so a later colour change does
// not lose the matrix of the Place.
void MoviePlayer::State::Merge(swf::PlaceOp& into, const swf::PlaceOp& p) {
    if (p.hasMatrix) {
        into.hasMatrix = true;
        into.matrix = p.matrix;
    }
    if (p.hasColorTransform) {
        into.hasColorTransform = true;
        into.colorTransform = p.colorTransform;
    }
    if (p.hasClip) {
        into.hasClip = true;
        into.clip = p.clip;
    }
    if (p.hasName) {
        into.hasName = true;
        into.name = p.name;
    }
}

}  // namespace tevrano::player
