// Timelines: display items placed at depths, and the frames that record what changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "swf/actions.h"
#include "swf/bits.h"
#include "swf/character.h"
#include "swf/format.h"

namespace tevrano::swf {

class Action {
  public:
    explicit Action(std::string_view source) : script_(source) {}
    explicit Action(ActionScript script) : script_(std::move(script)) {}
    const ActionScript& script() const { return script_; }

  private:
    ActionScript script_;
};

class Timeline;

class DisplayItem : public std::enable_shared_from_this<DisplayItem> {
  public:
    void moveTo(double x, double y);
    void move(double dx, double dy);
    void scaleTo(double sx, double sy);
    void scale(double fx, double fy);
    void rotateTo(double degrees);
    void rotate(double degrees);
    // Depth 1 to 65535.
    void setDepth(int depth);
    // Makes the item a mask of the items above it up to this depth (1 to 65535).
    void setMaskLevel(int level);
    void setName(std::string_view name);
    // Takes the item off its timeline from the current frame on.
    void remove();

    uint16_t depth() const { return depth_; }
    uint16_t maskLevel() const { return clip_; }
    double x() const { return x_; }
    double y() const { return y_; }
    double xScale() const { return sx_; }
    double yScale() const { return sy_; }
    double rotation() const { return rot_; }
    bool removed() const { return removed_; }
    Matrix matrix() const { return Matrix::fromTransform(x_, y_, sx_, sy_, rot_); }
    const std::shared_ptr<Character>& character() const { return character_; }

  private:
    friend class Timeline;
    void changed(bool matrix, bool clip, bool name);

    std::weak_ptr<Timeline> timeline_;
    std::shared_ptr<Character> character_;
    uint16_t depth_ = 1;
    double x_ = 0, y_ = 0, sx_ = 1, sy_ = 1, rot_ = 0;
    uint16_t clip_ = 0;
    std::string name_;
    // What the timeline has written so far.
    bool placed_ = false;
    uint16_t placedDepth_ = 0;
    bool removed_ = false;
    bool dirty_ = false;
    bool matrixChanged_ = false, clipChanged_ = false, nameChanged_ = false;
};

// One placement of a frame: a PlaceObject2 tag.
struct PlaceOp {
    PlaceKind kind = PlaceKind::Place;
    uint16_t depth = 0;
    std::shared_ptr<Character> character;  // Place and Replace
    bool hasMatrix = false;
    Matrix matrix;
    bool hasColorTransform = false;
    ColorTransform colorTransform;
    bool hasClip = false;
    uint16_t clip = 0;
    bool hasName = false;
    std::string name;
};
struct FrameOp {
    enum class Kind : uint8_t { Remove, Place, Action };
    Kind kind = Kind::Place;
    PlaceOp place;                   // Remove: only place.depth counts
    std::shared_ptr<Action> action;  // Action

    static FrameOp remove(uint16_t depth) {
        FrameOp op;
        op.kind = Kind::Remove;
        op.place.depth = depth;
        return op;
    }
};
using Frame = std::vector<FrameOp>;

// Appends the characters that the frame places (Place and Replace operations).
void placedCharacters(const Frame& frame, std::vector<const Character*>& out);

class Timeline : public std::enable_shared_from_this<Timeline> {
  public:
    // Places the character at the next depth (1, 2, 3, ...).
    std::shared_ptr<DisplayItem> add(std::shared_ptr<Character> c);
    void addAction(std::shared_ptr<Action> a);
    // Throws swf::Error when the item belongs to another timeline.
    void remove(DisplayItem& item);
    // Ends the current frame: the changes made in it are written once, now.
    void nextFrame();

    // Finished frames.
    const std::vector<Frame>& frames() const { return frames_; }
    // What the current frame would write if it ended now.
    Frame pending() const;
    bool hasPending() const { return !dirty_.empty() || !actions_.empty(); }
    // Finished frames, plus the current one when it holds anything.
    size_t frameCount() const { return frames_.size() + (hasPending() ? 1 : 0); }
    // Calls fn on every frame that frameCount() counts, in order.
    template <class Fn>
    void forEachFrame(Fn&& fn) const {
        for (const Frame& f : frames_) {
            fn(f);
        }
        if (hasPending()) {
            fn(pending());
        }
    }

  private:
    friend class DisplayItem;
    friend class Sprite;
    friend class Reader;
    void markDirty(DisplayItem& item);
    // Moves out the characters of the finished frames and of pending items held nowhere
    // else; used when a sprite is freed.
    void releaseCharacters(std::vector<std::shared_ptr<Character>>& out);

    std::vector<Frame> frames_;
    std::vector<std::shared_ptr<Action>> actions_;  // of the current frame
    std::vector<std::shared_ptr<DisplayItem>> dirty_;
    uint32_t nextDepth_ = 1;
};

}  // namespace tevrano::swf
