/*
 * Turns changes made to display items into per-frame lists of operations. Setters validate and
 * store a value, then put the item on the timeline's dirty list. pending() compares each dirty
 * item with what was last placed and builds the frame without altering anything. nextFrame()
 * stores that frame, records the new placed state and empties the list. Items refer to their
 * timeline weakly, so an item can outlive it and then changes only itself.
 */
#include "swf/timeline.h"

#include <cmath>
#include <string>

#include "swf/error.h"

namespace tevrano::swf {

// A removed item ignores changes, so it cannot get back on the dirty list this way.
void DisplayItem::changed(bool matrix, bool clip, bool name) {
    if (removed_) {
        return;
    }
    matrixChanged_ = matrixChanged_ || matrix;
    clipChanged_ = clipChanged_ || clip;
    nameChanged_ = nameChanged_ || name;
    if (auto tl = timeline_.lock()) {
        tl->markDirty(*this);
    }
}

namespace {
void checkFinite(double v, const char* what) {
    if (!std::isfinite(v)) {
        throw Error(std::string(what) + " must be a finite number");
    }
}
}  // namespace

// The trial matrix throws before anything is stored, so a refused position leaves the item as it
// was. scaleTo() and rotateTo() follow the same order.
void DisplayItem::moveTo(double x, double y) {
    checkFinite(x, "x");
    checkFinite(y, "y");
    (void)Matrix::fromTransform(x, y, sx_, sy_, rot_);  // refuses what the format cannot hold
    x_ = x;
    y_ = y;
    changed(true, false, false);
}

void DisplayItem::move(double dx, double dy) {
    moveTo(x_ + dx, y_ + dy);
}

void DisplayItem::scaleTo(double sx, double sy) {
    checkFinite(sx, "x scale");
    checkFinite(sy, "y scale");
    (void)Matrix::fromTransform(x_, y_, sx, sy, rot_);
    sx_ = sx;
    sy_ = sy;
    changed(true, false, false);
}

void DisplayItem::scale(double fx, double fy) {
    scaleTo(sx_ * fx, sy_ * fy);
}

// fmod keeps the sign: 450 is stored as 90 and -450 as -90. Repeated rotate() calls therefore keep
// the angle within one turn.
void DisplayItem::rotateTo(double degrees) {
    checkFinite(degrees, "angle");
    (void)Matrix::fromTransform(x_, y_, sx_, sy_, std::fmod(degrees, 360.0));
    rot_ = std::fmod(degrees, 360.0);
    changed(true, false, false);
}

void DisplayItem::rotate(double degrees) {
    checkFinite(degrees, "angle");
    rotateTo(rot_ + degrees);
}

// No change flag is passed because pending() finds a new depth by comparing it with placedDepth_.
// A depth set and then set back before the next frame writes nothing.
void DisplayItem::setDepth(int depth) {
    if (depth < 1 || depth > 65535) {
        throw Error("depth must be from 1 to 65535, not " + std::to_string(depth));
    }
    depth_ = static_cast<uint16_t>(depth);
    changed(false, false, false);
}

void DisplayItem::setMaskLevel(int level) {
    if (level < 1 || level > 65535) {
        throw Error("mask level must be from 1 to 65535, not " + std::to_string(level));
    }
    clip_ = static_cast<uint16_t>(level);
    changed(false, true, false);
}

void DisplayItem::setName(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) {
        throw Error("a name may not contain a NUL character");
    }
    name_ = std::string(name);
    changed(false, false, true);
}

void DisplayItem::remove() {
    if (auto tl = timeline_.lock()) {
        tl->remove(*this);
    } else {
        removed_ = true;
    }
}

// The flag keeps an item on the list once, however often it changes. The list holds a strong
// reference, so an item survives until nextFrame() even if the caller drops it.
void Timeline::markDirty(DisplayItem& item) {
    if (!item.dirty_) {
        item.dirty_ = true;
        dirty_.push_back(item.shared_from_this());
    }
}

// Depths are handed out in rising order, so later objects start in front. Removing an item does
// not give its depth back.
std::shared_ptr<DisplayItem> Timeline::add(std::shared_ptr<Character> c) {
    if (!c) {
        throw Error("nothing to add");
    }
    if (nextDepth_ > 65535) {
        throw Error("no depth left: a timeline holds at most 65535 added objects");
    }
    auto item = std::make_shared<DisplayItem>();
    item->timeline_ = weak_from_this();
    item->character_ = std::move(c);
    item->depth_ = static_cast<uint16_t>(nextDepth_++);
    markDirty(*item);
    return item;
}

void Timeline::addAction(std::shared_ptr<Action> a) {
    if (!a) {
        throw Error("nothing to add");
    }
    actions_.push_back(std::move(a));
}

// An item already placed stays on the dirty list, so that the next frame carries its removal.
void Timeline::remove(DisplayItem& item) {
    if (item.timeline_.lock().get() != this) {
        throw Error("the item was not placed on this timeline");
    }
    if (item.removed_) {
        return;
    }
    if (!item.placed_) {
        // Never written, so no frame needs its removal: the timeline lets go of the item and
        // of what it shows (which may hold this timeline's sprite).
        item.removed_ = true;
        if (item.dirty_) {
            auto keep = item.shared_from_this();  // dirty_ may hold the last reference
            item.dirty_ = false;
            std::erase_if(dirty_, [&](const auto& d) { return d.get() == &item; });
        }
        return;
    }
    // Mark first, so that the removal reaches the frame even for an unchanged item.
    markDirty(item);
    item.removed_ = true;
}

// Removals go straight into the frame while placements wait in places. If items at depths 1 and 2
// swap, the frame removes 1 and 2, then places 2 and 1; in mixed order, the second removal would
// take away the item just placed at 2. Actions come last.
Frame Timeline::pending() const {
    Frame frame;
    std::vector<PlaceOp> places;
    for (const auto& item : dirty_) {
        const DisplayItem& it = *item;
        if (it.removed_) {
            if (it.placed_) {
                frame.push_back(FrameOp::remove(it.placedDepth_));
            }
            continue;
        }
        // A depth change is written as a removal and a fresh placement, which has to carry the
        // full state because the removal discards it. An item that keeps its depth sends only the
        // changed fields.
        if (!it.placed_ || it.depth_ != it.placedDepth_) {
            if (it.placed_) {
                frame.push_back(FrameOp::remove(it.placedDepth_));
            }
            PlaceOp p;
            p.kind = PlaceKind::Place;
            p.depth = it.depth_;
            p.character = it.character_;
            p.hasMatrix = true;
            p.matrix = it.matrix();
            p.hasClip = it.clip_ != 0;
            p.clip = it.clip_;
            p.hasName = !it.name_.empty();
            p.name = it.name_;
            places.push_back(std::move(p));
        } else if (it.matrixChanged_ || it.clipChanged_ || it.nameChanged_) {
            PlaceOp p;
            p.kind = PlaceKind::Modify;
            p.depth = it.depth_;
            p.hasMatrix = it.matrixChanged_;
            if (p.hasMatrix) {
                p.matrix = it.matrix();
            }
            p.hasClip = it.clipChanged_;
            p.clip = it.clip_;
            p.hasName = it.nameChanged_;
            p.name = it.name_;
            places.push_back(std::move(p));
        }
    }
    for (auto& p : places) {
        FrameOp op;
        op.place = std::move(p);
        frame.push_back(std::move(op));
    }
    for (const auto& a : actions_) {
        FrameOp op;
        op.kind = FrameOp::Kind::Action;
        op.action = a;
        frame.push_back(std::move(op));
    }
    return frame;
}

void Timeline::nextFrame() {
    // The frame must be built before the loop, which resets the flags that pending() reads.
    frames_.push_back(pending());
    for (const auto& item : dirty_) {
        DisplayItem& it = *item;
        if (it.removed_) {
            it.placed_ = false;
        } else {
            it.placed_ = true;
            it.placedDepth_ = it.depth_;
        }
        it.matrixChanged_ = it.clipChanged_ = it.nameChanged_ = false;
        it.dirty_ = false;
    }
    dirty_.clear();
    actions_.clear();
}

// Modify operations are skipped because they name no character. One placed several times is listed
// several times.
void placedCharacters(const Frame& frame, std::vector<const Character*>& out) {
    for (const FrameOp& op : frame) {
        if (op.kind == FrameOp::Kind::Place && op.place.kind != PlaceKind::Modify) {
            out.push_back(op.place.character.get());
        }
    }
}

// Meant for teardown: stored operations are left with null characters, so the frames can no longer
// be written. An item that someone else still holds keeps its character.
void Timeline::releaseCharacters(std::vector<std::shared_ptr<Character>>& out) {
    for (Frame& f : frames_) {
        for (FrameOp& op : f) {
            if (op.place.character) {
                out.push_back(std::move(op.place.character));
            }
        }
    }
    for (auto& item : dirty_) {
        if (item.use_count() == 1 && item->character_) {
            out.push_back(std::move(item->character_));
        }
    }
}

}  // namespace tevrano::swf
