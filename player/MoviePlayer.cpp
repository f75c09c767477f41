// Playing: the timelines, their display lists, actions and buttons, and the frames they make.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "player/Player.h"
#include "player/PlayerDetail.h"

namespace tevrano::player {

using detail::ColorXf;
using detail::Node;
using detail::NodeList;

namespace {

// Actions that one tick may run, gotos included: beyond this a script that keeps jumping
// to its own frame is ended for the tick.
constexpr int kMaxActionsPerTick = 100000;

// Turns a script value into the text that Trace records. NaN and the infinities are handled before
// the number formatting because snprintf would spell them "nan" and "inf". The alternatives are
// tried in turn, and a value that is no number, string, boolean or null ends as "undefined".
std::string ValueText(const swf::Literal& v) {
    if (const auto* d = std::get_if<double>(&v)) {
        if (std::isnan(*d)) {
            return "NaN";
        }
        if (std::isinf(*d)) {
            return *d > 0 ? "Infinity" : "-Infinity";
        }
        // Numbers print with up to 15 significant digits, as the players do.
        char buf[40];
        // Fifteen digits hide binary rounding: 0.1 + 0.2 prints as 0.3. The %g form changes to an
        // exponent once the number needs more than 15 digits before the point, so 1e14 prints in
        // full while 1e15 prints as 1e+15. The longest result is well under the 40 bytes of the
        // buffer.
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    if (const auto* b = std::get_if<bool>(&v)) {
        return *b ? "true" : "false";
    }
    return std::holds_alternative<swf::Null>(v) ? "null" : "undefined";
}

}  // namespace

struct Container;
struct Timeline;

// An item on a display list.
struct Instance {
    enum class Kind { Shape, Sprite, Button, Nothing };
    Kind kind = Kind::Nothing;
    const swf::Character* character = nullptr;
    // Taken from State::nextId, which starts at 1, so 0 can stand for "no button" in
    // State::hovered.
    uint64_t id = 0;
    uint16_t depth = 0;
    // Nonzero makes the item a mask for the depths above its own, up to and including this one.
    uint16_t clipDepth = 0;
    swf::Matrix matrix;
    swf::ColorTransform color;
    std::string name;
    // Zero-based. Goto compares it to tell an item that stays from one that was removed and placed
    // again at the same depth.
    int placedFrame = 0;                 // the frame of its timeline that placed it
    // AdvanceChildren compares it with the current tick to leave new items on their first frame.
    int64_t bornAt = 0;                  // the tick that made it
    // A raw back pointer: the list owns the instance, so it outlives it. It must be set before
    // SetCharacter runs, which links the new timeline or face to it.
    Container* within = nullptr;         // the list that holds it
    std::shared_ptr<Timeline> timeline;  // sprites
    std::unique_ptr<Container> face;     // buttons: the characters of the current state
    uint8_t buttonState = swf::Button::kUp;
};

// A display list: a timeline's, or a button's current state.
struct Container {
    // Being virtual, it also makes the type polymorphic, which Event's dynamic_cast to Timeline
    // relies on.
    virtual ~Container() = default;
    Container* up = nullptr;  // the list holding the owner of this one
    Instance* owner = nullptr;
    // Ordered by depth, so walking it goes from the bottom of the picture to the top. Nodes,
    // Buttons and Pick depend on that order. A depth holds one instance at most.
    std::map<uint16_t, std::unique_ptr<Instance>> list;
    // The frame's nodes of this list, until something in it or below it changes.
    bool dirty = true;
    // Shared with the frames already handed out, so it is replaced by a new list and not edited in
    // place.
    std::shared_ptr<const NodeList> nodes;
    // Marks this list and every list above it as changed.
    void Touch() {
        // Stopping at the first dirty list is enough because a dirty list has dirty lists above
        // it: Nodes cleans the children before their parent, and a list newly made is followed by
        // a Touch on the one that holds it. Code that sets or clears the flag elsewhere must keep
        // this, or a change deep down would not reach the main timeline and Frame would return an
        // old picture.
        for (Container* c = this; c && !c->dirty; c = c->up) {
            c->dirty = true;
        }
    }
};

struct Timeline : Container {
    // Not owned. For a sprite it points into the model, which State::movie keeps alive; for the
    // main timeline it points to State::mainFrames.
    const std::vector<swf::Frame>* frames = nullptr;
    // Zero-based, while scripts and the public frame numbers count from 1.
    int current = 0;
    bool playing = true;
    // Set when Advance wraps from the last frame to the first; a goto made by a script leaves it
    // alone.
    bool looped = false;
    std::map<std::string, swf::Literal> variables;
};

// A script waiting to run on a timeline. The target is held weakly so that removing a sprite
// cancels the scripts it still has waiting.
struct Queued {
    std::weak_ptr<Timeline> target;
    const swf::ActionScript* script = nullptr;
};

// Everything that changes while the movie plays. Its timelines keep raw pointers into it, such as
// the one to mainFrames, so it stays at one heap address for its whole life, even when the player
// is moved.
struct MoviePlayer::State {
    std::shared_ptr<detail::Movie> movie;
    std::vector<swf::Skipped> skipped;
    QSize size;
    double rate = 12;
    std::shared_ptr<Timeline> main;
    std::vector<swf::Frame> mainFrames;  // the main timeline's, with an empty one if it has none
    int64_t ticks = 0;
    uint64_t nextId = 1;
    std::deque<Queued> queue;
    std::vector<std::string> traces;
    // Pictures being shown, shared by every node that shows them.
    std::vector<std::weak_ptr<const detail::LazyImage>> images;
    std::shared_ptr<const PlayerFrame> frame;
    bool pointerSet = false;
    QPointF pointer;
    uint64_t hovered = 0;  // the button under the pointer

    // ---- building the display ----

    std::unique_ptr<Instance> Make(const swf::Character* c, const swf::PlaceOp& op, int frame,
                                   Container& within) {
        // The tick, the id and the holding list are filled in before SetCharacter, since for a
        // sprite that call enters the first frame at once and may build further instances below
        // this one. The new instance is not yet in the list; the caller puts it there and touches
        // the list.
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

    // Copies over just the fields the operation carries, so a Modify with a matrix alone leaves
    // the colour, clip depth and name as they were.
    static void Apply(Instance& inst, const swf::PlaceOp& op) {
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

    // Gives the instance a character and builds the state that goes with it, dropping what the
    // former one had. Make uses it for new items and Do for a Replace that brings another
    // character, where depth, id and placedFrame stay as they are.
    void SetCharacter(Instance& inst, const swf::Character* c) {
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
            // Must come before Enter: if the first frame has an action, Do asks Self for the
            // shared pointer, and Self reads it from the owner's timeline field.
            inst.timeline = t;
            if (!t->frames->empty()) {
                Enter(*t, 0);
            }
        } else if (dynamic_cast<const swf::Button*>(c)) {
            inst.kind = Instance::Kind::Button;
            inst.buttonState = swf::Button::kUp;
            Face(inst);
        } else {
            inst.kind = Instance::Kind::Nothing;
        }
    }

    // The button's characters for its state.
    void Face(Instance& inst) {
        auto* button = static_cast<const swf::Button*>(inst.character);
        // The face is built from nothing at each change of state, so a sprite on it starts again
        // from its first frame when the button goes from up to over, even if both states show it.
        auto face = std::make_unique<Container>();
        face->owner = &inst;
        face->up = inst.within;
        for (const swf::Button::Record& r : button->records()) {
            // The states are bits, and one record may belong to several of them.
            if (!(r.states & inst.buttonState)) {
                continue;
            }
            swf::PlaceOp op;
            op.depth = r.depth;
            op.hasMatrix = true;
            op.matrix = r.matrix;
            op.hasColorTransform = true;
            op.colorTransform = r.colorTransform;
            // When two records of the same state share a depth, the first one holds it.
            if (!face->list.count(r.depth)) {
                face->list[r.depth] = Make(r.character.get(), op, 0, *face);
            }
        }
        inst.face = std::move(face);
        if (inst.within) {
            inst.within->Touch();
        }
    }

    void Remove(Container& c, uint16_t depth) {
        auto it = c.list.find(depth);
        if (it == c.list.end()) {
            return;
        }
        // Destroys the instance with its timeline and whatever is below it, so pointers to it from
        // Find or Pick end here, and scripts queued for those timelines are skipped later.
        c.list.erase(it);
        c.Touch();
    }

    // Does one operation of a frame of `t`, entered in order.
    void Do(Timeline& t, const swf::FrameOp& op, int frame) {
        switch (op.kind) {
            case swf::FrameOp::Kind::Remove:
                Remove(t, op.place.depth);
                return;
            case swf::FrameOp::Kind::Action:
                // Scripts are queued and not run here, so that the display lists are complete
                // before a script can jump to another frame and change them.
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
                // Placing on an occupied depth does nothing; Goto follows the same rule when it
                // replays the frames.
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
                    // Replacing a character by itself just applies the new fields, so a sprite
                    // keeps its timeline and its current frame.
                    if (it->second->character != p.character.get()) {
                        SetCharacter(*it->second, p.character.get());
                    }
                }
                t.Touch();
                return;
        }
    }

    // The shared pointer that holds a timeline: the main one, or its sprite's.
    std::shared_ptr<Timeline> Self(Timeline& t) {
        // The main timeline has no owner, so it has to be told apart before the owner is read.
        if (&t == main.get()) {
            return main;
        }
        return t.owner->timeline;
    }

    // Enters the frame that follows the current one, or the first.
    void Enter(Timeline& t, int frame) {
        // Applies the frame on top of the list as it stands, so it is right only when the timeline
        // is at the frame before, or is new and empty. Other jumps go through Goto.
        for (const swf::FrameOp& op : (*t.frames)[frame]) {
            Do(t, op, frame);
        }
        t.current = frame;
    }

    // Goes to a frame as a goto does: the display list becomes the one the frame has when
    // played from the start; what stays at its depth from the same placement keeps its state
    // (a sprite its frame). Only the target frame's actions run.
    void Goto(Timeline& t, int target) {
        // Out-of-range targets go to the nearest end: with 10 frames, a target of -1 becomes 0 and
        // 25 becomes 9.
        target = std::clamp(target, 0, static_cast<int>(t.frames->size()) - 1);
        // Going to the frame already shown changes nothing and does not queue its actions again.
        if (target == t.current) {
            return;
        }
        // One frame forward is plain playing, so the current list is already the right base and no
        // replay is needed.
        if (target == t.current + 1) {
            Enter(t, target);
            return;
        }
        struct Want {
            const swf::Character* character = nullptr;
            swf::PlaceOp op;
            int placedFrame = 0;
        };
        // What each depth holds once frames 0 to target have been played, worked out without
        // making instances. The same rules as in Do decide it, so a change to one of them must be
        // made in both.
        std::map<uint16_t, Want> want;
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
                    // The placedFrame stays that of the first placement, as it does on a live
                    // instance that is replaced, so the comparison below still matches.
                    Merge(it->second.op, p);
                    it->second.character = p.character.get();
                } else if (it == want.end()) {
                    want[p.depth] = Want{p.character.get(), p, f};
                }
            }
        }
        for (auto it = t.list.begin(); it != t.list.end();) {
            auto w = want.find(it->first);
            // Both tests are needed. Say a sprite is placed in frame 0, removed in frame 3 and
            // placed again in frame 4: going from 5 back to 1 finds the same character, but
            // placedFrame 4 against 0, so the sprite is made anew and starts from its first frame.
            if (w != want.end() && w->second.character == it->second->character &&
                w->second.placedFrame == it->second->placedFrame) {
                Instance& inst = *it->second;
                // Fields that no operation up to the target has set go back to their defaults.
                // Otherwise a move made in a later frame would remain after jumping back before
                // it.
                inst.matrix = w->second.op.hasMatrix ? w->second.op.matrix : swf::Matrix{};
                inst.color = w->second.op.hasColorTransform ? w->second.op.colorTransform
                                                            : swf::ColorTransform{};
                inst.clipDepth = w->second.op.hasClip ? w->second.op.clip : 0;
                inst.name = w->second.op.hasName ? w->second.op.name : std::string();
                // What is left in the map after this loop is exactly what has to be made new.
                want.erase(w);
                ++it;
            } else {
                it = t.list.erase(it);
            }
        }
        // The operation is the merged one, so a single Make gives the item the sum of its
        // placement and the later changes.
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

    // Folds a later operation into an earlier one with the same field rules as Apply, but also
    // records which fields are set, since Goto needs to know which ones to leave at their
    // defaults.
    static void Merge(swf::PlaceOp& into, const swf::PlaceOp& p) {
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

    // One tick of a timeline: its next frame when it plays, then the sprites on it that were
    // there before this tick.
    void Advance(Timeline& t) {
        int count = static_cast<int>(t.frames->size());
        // A timeline of one frame has nowhere to go: it neither re-enters its frame nor counts as
        // looped, though the sprites on it still advance.
        if (t.playing && count > 1) {
            if (t.current + 1 < count) {
                Enter(t, t.current + 1);
            } else {
                // The wrap uses Goto and not Enter, so what was placed after the first frame goes
                // away, while an item placed in the first frame and still there keeps its state.
                Goto(t, 0);
                t.looped = true;
            }
        }
        AdvanceChildren(t);
    }

    void AdvanceChildren(Container& c) {
        // The sprites are gathered first and advanced after the walk, through weak pointers, so no
        // iterator or owning reference into the list is held while their frames change.
        std::vector<std::weak_ptr<Timeline>> children;
        for (auto& [depth, inst] : c.list) {
            if (inst->bornAt == ticks) {
                continue;  // placed in this tick: it shows its first frame first
            }
            if (inst->timeline) {
                children.push_back(inst->timeline);
            }
            if (inst->face) {
                // A face has no frames of its own; the sprites on it advance as if they were on
                // the list that holds the button.
                AdvanceChildren(*inst->face);
            }
        }
        for (auto& w : children) {
            if (auto t = w.lock()) {
                Advance(*t);
            }
        }
    }

    // Runs queued scripts first in, first out until none are left. A goto in a script adds the
    // target frame's scripts at the end, so they run after the rest of the current script and
    // after what was already waiting.
    void RunActions() {
        int ran = 0;
        while (!queue.empty()) {
            Queued q = queue.front();
            queue.pop_front();
            // The count is of whole scripts, not statements: script number 100000 still runs, and
            // the next one is dropped together with the rest of the queue.
            if (++ran > kMaxActionsPerTick) {
                queue.clear();
                return;
            }
            // The lock also keeps the timeline alive until its last statement has run.
            std::shared_ptr<Timeline> t = q.target.lock();
            if (!t) {
                continue;  // its sprite is gone
            }
            for (const swf::Statement& s : q.script->statements()) {
                Run(*t, s);
            }
        }
    }

    void Run(Timeline& t, const swf::Statement& s) {
        using K = swf::Statement::Kind;
        switch (s.kind) {
            case K::Stop:
                t.playing = false;
                break;
            case K::Play:
                t.playing = true;
                break;
            case K::NextFrame:
                // On the last frame Goto clamps to the current one, so only the stop below takes
                // effect. PrevFrame does the same on the first.
                Goto(t, t.current + 1);
                t.playing = false;
                break;
            case K::PrevFrame:
                Goto(t, t.current - 1);
                t.playing = false;
                break;
            case K::GotoAndPlay:
            case K::GotoAndStop:
                // Script frame numbers start at 1: gotoAndStop(3) goes to index 2.
                Goto(t, static_cast<int>(s.frame) - 1);
                t.playing = s.kind == K::GotoAndPlay;
                break;
            case K::Assign:
                t.variables[s.name] = s.value;
                break;
            case K::Trace:
                traces.push_back(ValueText(s.value));
                break;
        }
    }

    // ---- frames ----

    std::shared_ptr<const NodeList> Nodes(Container& c) {
        if (!c.dirty && c.nodes) {
            return c.nodes;
        }
        auto list = std::make_shared<NodeList>();
        list->nodes.reserve(c.list.size());
        for (auto& [depth, inst] : c.list) {
            Node n;
            n.depth = depth;
            n.clipDepth = inst->clipDepth;
            n.transform = detail::ToTransform(inst->matrix);
            n.color = ColorXf::From(inst->color);
            switch (inst->kind) {
                case Instance::Kind::Shape: {
                    auto art = movie->shapes.find(inst->character);
                    if (art == movie->shapes.end()) {
                        continue;
                    }
                    n.shape = art->second;
                    for (const detail::FillArt& f : n.shape->fills) {
                        // One entry for each fill, null where there is no picture, so that an
                        // index into the fills is also the index into the images.
                        n.images.push_back(f.bitmap && f.slot >= 0 ? Image(f.slot) : nullptr);
                    }
                    break;
                }
                case Instance::Kind::Sprite:
                    n.children = Nodes(*inst->timeline);
                    break;
                case Instance::Kind::Button:
                    n.children = Nodes(*inst->face);
                    break;
                case Instance::Kind::Nothing:
                    continue;
            }
            list->nodes.push_back(std::move(n));
        }
        // The former list is let go, not altered, so a frame that a caller still holds keeps its
        // picture.
        c.nodes = std::move(list);
        c.dirty = false;
        return c.nodes;
    }

    // One picture object for each slot while some node still holds it. The table holds it weakly,
    // so it is freed with the last node that shows it and made again if it comes back.
    std::shared_ptr<const detail::LazyImage> Image(int slot) {
        if (auto image = images[slot].lock()) {
            return image;
        }
        auto image = std::make_shared<const detail::LazyImage>(movie->bitmaps[slot]);
        images[slot] = image;
        return image;
    }

    // ---- the timelines, all of them ----

    template <class Fn>
    static void EachTimeline(Container& c, Fn&& fn) {
        for (auto& [depth, inst] : c.list) {
            if (inst->timeline) {
                fn(*inst->timeline);
                EachTimeline(*inst->timeline, fn);
            }
            if (inst->face) {
                EachTimeline(*inst->face, fn);
            }
        }
    }

    bool OthersHalted() {
        bool halted = true;
        EachTimeline(*main, [&](Timeline& t) {
            // A timeline of a single frame has playing set from the start but never moves, so it
            // does not count.
            if (t.playing && t.frames->size() > 1) {
                halted = false;
            }
        });
        return halted;
    }

    // ---- buttons ----

    struct Hit {
        Instance* button = nullptr;
        QTransform toStage;  // the button's twips to stage pixels
        // A copy of the masks open at that point in the walk, since the working vector goes on
        // changing.
        std::vector<std::pair<const Instance*, QTransform>> masks;  // over it, to stage
    };

    // Every button on the stage in drawing order (the last is the topmost), with the masks
    // that clip it.
    void Buttons(Container& c, const QTransform& toStage,
                 std::vector<std::pair<const Instance*, QTransform>>& masks,
                 std::vector<Hit>& out) {
        std::vector<std::pair<uint16_t, size_t>> open;  // clip depth, masks.size() before it
        for (auto& [depth, inst] : c.list) {
            // A mask ends after its clip depth: one at depth 2 with clip depth 5 applies to depths
            // 3 to 5 and is taken off on reaching 6.
            while (!open.empty() && depth > open.back().first) {
                masks.resize(open.back().second);
                open.pop_back();
            }
            // Qt applies the left factor first: from the item's own space to that of its list,
            // then to the stage.
            QTransform t = detail::ToTransform(inst->matrix) * toStage;
            if (inst->clipDepth) {
                open.emplace_back(inst->clipDepth, masks.size());
                masks.emplace_back(inst.get(), t);
                // A mask is not shown, so neither a button used as one nor the buttons inside a
                // masking sprite can be pressed.
                continue;
            }
            if (inst->kind == Instance::Kind::Button) {
                out.push_back(Hit{inst.get(), t, masks});
            } else if (inst->timeline) {
                Buttons(*inst->timeline, t, masks, out);
            }
        }
        // Leaves the vector as it was on entry; masks opened inside a sprite must not clip what
        // follows it in the outer list.
        while (!open.empty()) {
            masks.resize(open.back().second);
            open.pop_back();
        }
    }

    std::vector<Hit> AllButtons() {
        std::vector<Hit> out;
        std::vector<std::pair<const Instance*, QTransform>> masks;
        Buttons(*main, detail::StageTransform(*movie), masks, out);
        return out;
    }

    // Whether the stage point lies in what the instance shows (its shapes and sprites; a
    // button's hit state when `hit`).
    bool Covers(const Instance& inst, const QTransform& toStage, const QPointF& p, bool hit) {
        bool invertible = false;
        QTransform back = toStage.inverted(&invertible);
        // A matrix that flattens the item to a line or a point has no inverse, and such an item
        // covers nothing.
        if (!invertible) {
            return false;
        }
        switch (inst.kind) {
            case Instance::Kind::Shape: {
                auto art = movie->shapes.find(inst.character);
                return art != movie->shapes.end() && art->second->Contains(back.map(p));
            }
            case Instance::Kind::Sprite:
                for (auto& [depth, child] : inst.timeline->list) {
                    // A child that is itself a mask is not drawn, so it adds nothing to what the
                    // sprite covers.
                    if (!child->clipDepth &&
                        Covers(*child, detail::ToTransform(child->matrix) * toStage, p, hit)) {
                        return true;
                    }
                }
                return false;
            case Instance::Kind::Button: {
                auto* button = static_cast<const swf::Button*>(inst.character);
                for (const swf::Button::Record& r : button->records()) {
                    if (!(r.states & (hit ? swf::Button::kHit : inst.buttonState))) {
                        continue;
                    }
                    // Only shapes are looked up as shapes: another character covers nothing.
                    Instance probe;
                    probe.kind = Instance::Kind::Shape;
                    probe.character = r.character.get();
                    if (Covers(probe, detail::ToTransform(r.matrix) * toStage, p, hit)) {
                        return true;
                    }
                }
                return false;
            }
            case Instance::Kind::Nothing:
                return false;
        }
        return false;
    }

    // The topmost button under the point, or none.
    Instance* Pick(const QPointF& p) {
        std::vector<Hit> all = AllButtons();
        // From the top down, so the first match is the one the user sees. With no masks all_of is
        // true, and the hit state alone decides.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            bool inMasks = std::all_of(it->masks.begin(), it->masks.end(), [&](const auto& m) {
                return Covers(*m.first, m.second, p, false);
            });
            if (inMasks && Covers(*it->button, it->toStage, p, true)) {
                return it->button;
            }
        }
        return nullptr;
    }

    // Looks an instance up again by its id, because a script may have destroyed the one a kept
    // pointer would refer to. It does not go into button faces; Buttons does not collect from
    // there either.
    Instance* Find(Container& c, uint64_t id) {
        for (auto& [depth, inst] : c.list) {
            if (inst->id == id) {
                return inst.get();
            }
            if (inst->timeline) {
                if (Instance* found = Find(*inst->timeline, id)) {
                    return found;
                }
            }
        }
        return nullptr;
    }

    // The button's condition actions for the event, and its new state.
    void Event(Instance& button, uint16_t event, uint8_t state) {
        auto* b = static_cast<const swf::Button*>(button.character);
        for (const swf::Button::CondAction& a : b->actions()) {
            if (a.events & event) {
                // Button actions act on the timeline that holds the button.
                auto* t = dynamic_cast<Timeline*>(button.within);
                // The list is a Timeline unless the button sits on another button's face, and then
                // there is no timeline to act on.
                if (t) {
                    queue.push_back(Queued{Self(*t), &a.action->script()});
                }
            }
        }
        if (button.buttonState != state) {
            button.buttonState = state;
            // Rebuilds what the button shows but not the button itself, so the caller's reference
            // stays valid.
            Face(button);
        }
    }

    // Rolls out of the button that was under the pointer and over the one that is now.
    void Hover() {
        if (!pointerSet) {
            return;
        }
        Instance* now = Pick(pointer);
        uint64_t nowId = now ? now->id : 0;
        if (nowId == hovered) {
            return;
        }
        // No script runs between Pick and the end of both events, so the pointer to the new button
        // is still good below. If the old button has left the stage, it gets no roll-out.
        if (Instance* before = hovered ? Find(*main, hovered) : nullptr) {
            Event(*before, swf::Button::kMouseOut, swf::Button::kUp);
        }
        if (now) {
            Event(*now, swf::Button::kMouseOver, swf::Button::kOver);
        }
        // Stored before the scripts run. If they move things under the pointer, the next Hover
        // sees the difference.
        hovered = nowId;
        RunActions();
    }
};

namespace {

// Prepares the characters of a movie: every shape's paths and every picture's slot, walking
// the characters iteratively; refuses nesting deeper than kMaxNesting and sprites that hold
// themselves.
void Prepare(detail::Movie& movie) {
    std::unordered_map<const swf::Character*, int> depthOf;  // done: how deep it nests
    std::unordered_set<const swf::Character*> open;
    struct Step {
        const swf::Character* c;
        std::vector<const swf::Character*> inner;
        size_t next = 0;
        int depth = 0;  // of the sprites and buttons it holds, itself included
    };
    auto innerOf = [&](const swf::Character* c) {
        std::vector<const swf::Character*> inner;
        if (auto* s = dynamic_cast<const swf::Sprite*>(c)) {
            for (const swf::Frame& f : s->timeline().frames()) {
                swf::placedCharacters(f, inner);
            }
        } else if (auto* b = dynamic_cast<const swf::Button*>(c)) {
            for (const auto& r : b->records()) {
                inner.push_back(r.character.get());
            }
        } else if (auto* shape = dynamic_cast<const swf::Shape*>(c)) {
            for (const swf::FillStyle& f : shape->fills()) {
                // A bitmap used by several fills gets one slot, numbered in order of first
                // appearance. This happens when the shape is pushed, so the slots exist by the
                // time BuildShapeArt is given the movie.
                if (f.bitmap && !movie.slotOf.count(f.bitmap.get())) {
                    movie.slotOf[f.bitmap.get()] = static_cast<int>(movie.bitmaps.size());
                    movie.bitmaps.push_back(f.bitmap);
                }
            }
        }
        return inner;
    };
    std::vector<const swf::Character*> roots;
    for (const swf::Frame& f : movie.model->timeline().frames()) {
        swf::placedCharacters(f, roots);
    }
    for (const swf::Character* root : roots) {
        if (!root || depthOf.count(root)) {
            continue;
        }
        std::vector<Step> stack;
        stack.push_back(Step{root, innerOf(root)});
        open.insert(root);
        while (!stack.empty()) {
            Step& top = stack.back();
            if (top.next < top.inner.size()) {
                const swf::Character* c = top.inner[top.next++];
                if (!c) {
                    continue;
                }
                // A character used in many places is examined once; afterwards its known depth is
                // enough.
                if (auto d = depthOf.find(c); d != depthOf.end()) {
                    top.depth = std::max(top.depth, d->second);
                    continue;
                }
                // Being open means it lies on the path from the root to here, so meeting it again
                // is a cycle. Mere reuse has been caught just above.
                if (open.count(c)) {
                    throw PlayerError("a sprite contains itself, directly or through others");
                }
                open.insert(c);
                // The push may move the stack's storage, so the reference to the top must not be
                // used after it.
                stack.push_back(Step{c, innerOf(c)});
                continue;
            }
            const swf::Character* done = top.c;
            // Shapes add no level: a sprite holding only shapes has depth 1, and a sprite holding
            // that one has depth 2. The main timeline is not counted.
            int depth = top.depth + (dynamic_cast<const swf::Shape*>(done) ? 0 : 1);
            if (depth > kMaxNesting) {
                throw PlayerError("sprites are nested more than " + std::to_string(kMaxNesting) +
                                  " deep; the player plays " + std::to_string(kMaxNesting) +
                                  " levels at most");
            }
            stack.pop_back();
            open.erase(done);
            depthOf[done] = depth;
            if (!stack.empty()) {
                stack.back().depth = std::max(stack.back().depth, depth);
            }
            if (auto* shape = dynamic_cast<const swf::Shape*>(done)) {
                movie.shapes[done] = detail::BuildShapeArt(*shape, movie);
            }
        }
    }
}

}  // namespace

// Reports failures of both reading and preparing as PlayerError, so a caller has one type to
// catch. The path is put in front of the messages that come from the constructor, which does not
// know it.
MoviePlayer MoviePlayer::Open(const std::string& path) {
    swf::ReadResult r;
    try {
        r = swf::readMovieFile(path);
    } catch (const swf::Error& e) {
        throw PlayerError(e.what());
    }
    try {
        return MoviePlayer(std::move(r.movie), std::move(r.skipped));
    } catch (const PlayerError& e) {
        throw PlayerError(path + ": " + e.what());
    }
}

MoviePlayer::MoviePlayer(std::shared_ptr<const swf::Movie> model, std::vector<swf::Skipped> skipped)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    // Part of a pixel counts as a whole one: a width one twip over 550 pixels gives a stage of
    // 551.
    double w = std::ceil(model->width() / double(swf::kTwipsPerPixel));
    double h = std::ceil(model->height() / double(swf::kTwipsPerPixel));
    if (!(w >= 1 && h >= 1 && w <= kMaxStageSide && h <= kMaxStageSide)) {
        auto side = [](double v) { return std::to_string(static_cast<long long>(v)); };
        throw PlayerError("the stage is " + side(w) + " x " + side(h) +
                          " pixels; the player shows stages from 1 x 1 to " +
                          std::to_string(kMaxStageSide) + " x " + std::to_string(kMaxStageSide));
    }
    if (!(model->rate() > 0)) {
        throw PlayerError("the movie's frame rate is 0");
    }
    s.size = QSize(static_cast<int>(w), static_cast<int>(h));
    s.rate = model->rate();
    s.skipped = std::move(skipped);
    s.movie = std::make_shared<detail::Movie>();
    s.movie->model = model;
    s.movie->stage = QRectF(model->left(), model->top(), model->width(), model->height());
    // A movie that sets no background gets white. Alpha is not carried over, so the background is
    // opaque.
    swf::Color bg = model->hasBackground() ? model->background() : swf::Color{255, 255, 255, 255};
    s.movie->background = QColor(bg.r, bg.g, bg.b);
    Prepare(*s.movie);
    // Sized after Prepare has handed out the slots, because Image indexes this table by slot.
    s.images.resize(s.movie->bitmaps.size());

    s.mainFrames = model->timeline().frames();
    // Guarantees that index 0 exists, which the Enter below and the clamp in Goto need.
    if (s.mainFrames.empty()) {
        s.mainFrames.emplace_back();
    }
    s.main = std::make_shared<Timeline>();
    s.main->frames = &s.mainFrames;
    // The first frame is shown and its scripts have run before any Step, at tick 0. The sprites it
    // places therefore advance with the first Step, which is tick 1.
    s.Enter(*s.main, 0);
    s.RunActions();
}

MoviePlayer::~MoviePlayer() = default;
// Moving hands over the pointer to the state, so the timelines' pointers into it stay valid.
MoviePlayer::MoviePlayer(MoviePlayer&&) noexcept = default;
MoviePlayer& MoviePlayer::operator=(MoviePlayer&&) noexcept = default;

QSize MoviePlayer::StageSize() const {
    return state_->size;
}

QColor MoviePlayer::Background() const {
    return state_->movie->background;
}

double MoviePlayer::FrameRate() const {
    return state_->rate;
}

int MoviePlayer::FrameCount() const {
    // At least 1, since an empty main timeline was given a blank frame.
    return static_cast<int>(state_->mainFrames.size());
}

const std::vector<swf::Skipped>& MoviePlayer::Skipped() const {
    return state_->skipped;
}

std::shared_ptr<const PlayerFrame> MoviePlayer::Frame() {
    State& s = *state_;
    int number = s.main->current + 1;
    // The number is compared as well because a frame without display changes leaves the list
    // clean. In that case a new PlayerFrame is made around the same nodes.
    if (s.frame && !s.main->dirty && s.frame->number_ == number) {
        return s.frame;
    }
    auto f = std::make_shared<PlayerFrame>();
    f->movie_ = s.movie;
    f->root_ = s.Nodes(*s.main);
    f->number_ = number;
    s.frame = std::move(f);
    return s.frame;
}

int MoviePlayer::FrameNumber() const {
    return state_->main->current + 1;
}

std::int64_t MoviePlayer::StepCount() const {
    return state_->ticks;
}

void MoviePlayer::Step() {
    State& s = *state_;
    // Raised before anything advances, so that items made in this step differ in bornAt from those
    // made earlier, including by scripts of a Press since the last step.
    ++s.ticks;
    s.Advance(*s.main);
    s.RunActions();
    // Comes last because the new frame may have moved a button under a pointer that is still, or
    // away from it.
    s.Hover();
}

// A whole click at a point in stage pixels: roll-over if needed, press, then release, with the
// scripts of each run before the next. Returns false when no button is there. The pointer stays at
// that point for later steps.
bool MoviePlayer::Press(QPointF point) {
    State& s = *state_;
    s.pointerSet = true;
    s.pointer = point;
    s.Hover();
    Instance* button = s.hovered ? s.Find(*s.main, s.hovered) : nullptr;
    if (!button) {
        return false;
    }
    s.Event(*button, swf::Button::kMouseDown, swf::Button::kDown);
    s.RunActions();
    // The press may have taken the button away.
    if ((button = s.Find(*s.main, s.hovered))) {
        s.Event(*button, swf::Button::kMouseUp, swf::Button::kOver);
        s.RunActions();
    }
    return true;
}

bool MoviePlayer::Halted() const {
    State& s = *state_;
    // True when nothing can move without a script or a click: no timeline both plays and has more
    // than one frame.
    return !(s.main->playing && s.main->frames->size() > 1) && s.OthersHalted();
}

bool MoviePlayer::Ended() const {
    State& s = *state_;
    if (s.main->looped) {
        // Once the main timeline has wrapped, this remains true whatever scripts do later.
        return true;
    }
    return s.main->current + 1 == static_cast<int>(s.main->frames->size()) && s.OthersHalted();
}

// Lists the buttons from the topmost down, with the area where each can be pressed in stage
// pixels.
std::vector<PressableButton> MoviePlayer::Buttons() const {
    State& s = *state_;
    std::vector<PressableButton> out;
    std::vector<State::Hit> all = s.AllButtons();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        QPainterPath area;
        auto* button = static_cast<const swf::Button*>(it->button->character);
        for (const swf::Button::Record& r : button->records()) {
            auto art = s.movie->shapes.find(r.character.get());
            if (!(r.states & swf::Button::kHit) || art == s.movie->shapes.end()) {
                continue;
            }
            // The record's matrix puts the shape in the button's space, and the button's own then
            // takes it to the stage.
            QTransform t = detail::ToTransform(r.matrix) * it->toStage;
            area = area.united(t.map(art->second->Area()));
        }
        for (const auto& [mask, toStage] : it->masks) {
            QPainterPath cover;
            // An explicit stack takes the place of recursion. The order of visits does not matter,
            // since the shapes are united.
            std::vector<std::pair<const Instance*, QTransform>> todo{{mask, toStage}};
            while (!todo.empty()) {
                auto [inst, t] = todo.back();
                todo.pop_back();
                if (inst->kind == Instance::Kind::Shape) {
                    auto art = s.movie->shapes.find(inst->character);
                    if (art != s.movie->shapes.end()) {
                        cover = cover.united(t.map(art->second->Area()));
                    }
                } else if (inst->timeline) {
                    for (auto& [d, child] : inst->timeline->list) {
                        todo.emplace_back(child.get(), detail::ToTransform(child->matrix) * t);
                    }
                }
            }
            // One intersection for each mask, so with two masks the button keeps just the part
            // that both let through.
            area = area.intersected(cover);
        }
        // A button without a shape in its hit state, or wholly masked away, cannot be pressed and
        // is left out.
        if (area.isEmpty()) {
            continue;
        }
        PressableButton b;
        b.hitArea = area;
        b.bounds = area.boundingRect();
        b.depth = it->button->depth;
        b.point = b.bounds.center();
        // A point well inside: the centre when it lies in the area, else the first point of
        // a grid over the bounds that does.
        for (int i = 0; !area.contains(b.point) && i < 64 * 64; ++i) {
            // The grid is 64 by 64, row by row, using the centres of its cells. Over bounds 128
            // pixels wide, the first row tries 1, 3, 5 and so on from the left edge. This finds a
            // point for a ring, whose centre is in the hole.
            b.point = QPointF(b.bounds.left() + b.bounds.width() * ((i % 64) + 0.5) / 64,
                              b.bounds.top() + b.bounds.height() * ((i / 64) + 0.5) / 64);
        }
        out.push_back(std::move(b));
    }
    return out;
}

std::map<std::string, swf::Literal> MoviePlayer::Variables() const {
    // A copy, and of the main timeline's variables only; those that sprites set stay with their
    // own timelines.
    return state_->main->variables;
}

const std::vector<std::string>& MoviePlayer::Traces() const {
    // Collected since the movie was opened, in the order the scripts ran. The reference shows
    // later traces too.
    return state_->traces;
}

}  // namespace tevrano::player
