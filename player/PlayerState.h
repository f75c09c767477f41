// Inside the player: the timelines, their display lists and the state of a MoviePlayer. The
// state's members are defined by what they do: the display lists built as frames are entered
// and jumped to (DisplayList.cpp), the frames made of them (Frames.cpp), the ticks of the
// timelines and the actions they run (Timelines.cpp), the buttons and their presses
// (Buttons.cpp); MoviePlayer.cpp prepares the movie and answers the queries.
#pragma once

#include <QPointF>
#include <QSize>
#include <QTransform>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/Player.h"
#include "player/PlayerDetail.h"

namespace tevrano::player {

struct Container;
struct Timeline;

// An item on a display list.
struct Instance {
    enum class Kind { Shape, Sprite, Button, Nothing };
    Kind kind = Kind::Nothing;
    const swf::Character* character = nullptr;
    uint64_t id = 0;
    uint16_t depth = 0;
    uint16_t clipDepth = 0;
    swf::Matrix matrix;
    swf::ColorTransform color;
    std::string name;
    int placedFrame = 0;                 // the frame of its timeline that placed it
    int64_t bornAt = 0;                  // the tick that made it
    Container* within = nullptr;         // the list that holds it
    std::shared_ptr<Timeline> timeline;  // sprites
    std::unique_ptr<Container> face;     // buttons: the characters of the current state
    uint8_t buttonState = swf::Button::kUp;
};

// A display list: a timeline's, or a button's current state.
struct Container {
    virtual ~Container() = default;
    Container* up = nullptr;  // the list holding the owner of this one
    Instance* owner = nullptr;
    std::map<uint16_t, std::unique_ptr<Instance>> list;
    // The frame's nodes of this list, until something in it or below it changes.
    bool dirty = true;
    std::shared_ptr<const detail::NodeList> nodes;
    // Marks this list and every list above it as changed.
    void Touch() {
        for (Container* c = this; c && !c->dirty; c = c->up) {
            c->dirty = true;
        }
    }
};

struct Timeline : Container {
    const std::vector<swf::Frame>* frames = nullptr;
    int current = 0;
    bool playing = true;
    bool looped = false;
    std::map<std::string, swf::Literal> variables;
};

struct Queued {
    std::weak_ptr<Timeline> target;
    const swf::ActionScript* script = nullptr;
};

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
    // Pictures drawn in place of the movie's, by slot (null: the movie's own).
    std::vector<std::shared_ptr<const detail::StandIn>> standIns;
    std::shared_ptr<const PlayerFrame> frame;
    bool pointerSet = false;
    QPointF pointer;
    uint64_t hovered = 0;  // the button under the pointer

    // ---- building the display, as frames are entered and jumped to (DisplayList.cpp) ----

    std::unique_ptr<Instance> Make(const swf::Character* c, const swf::PlaceOp& op, int frame,
                                   Container& within);

    static void Apply(Instance& inst, const swf::PlaceOp& op);

    void SetCharacter(Instance& inst, const swf::Character* c);

    // The button's characters for its state.
    void Face(Instance& inst);

    void Remove(Container& c, uint16_t depth);

    // Does one operation of a frame of `t`, entered in order.
    void Do(Timeline& t, const swf::FrameOp& op, int frame);

    // The shared pointer that holds a timeline: the main one, or its sprite's.
    std::shared_ptr<Timeline> Self(Timeline& t);

    // Enters the frame that follows the current one, or the first.
    void Enter(Timeline& t, int frame);

    // Goes to a frame as a goto does: the display list becomes the one the frame has when
    // played from the start; what stays at its depth from the same placement keeps its state
    // (a sprite its frame). Only the target frame's actions run.
    void Goto(Timeline& t, int target);

    static void Merge(swf::PlaceOp& into, const swf::PlaceOp& p);

    // ---- frames (Frames.cpp) ----

    std::shared_ptr<const detail::NodeList> Nodes(Container& c);

    std::shared_ptr<const detail::LazyImage> Image(int slot);

    // ---- the timelines: a tick, the actions it runs, all timelines at once (Timelines.cpp) ----

    // One tick of a timeline: its next frame when it plays, then the sprites on it that were
    // there before this tick.
    void Advance(Timeline& t);

    void AdvanceChildren(Container& c);

    void RunActions();

    void Run(Timeline& t, const swf::Statement& s);

    template <class Fn>
    static void EachTimeline(Container& c, Fn&& fn);

    bool OthersHalted();

    // ---- buttons (Buttons.cpp) ----

    struct Hit {
        Instance* button = nullptr;
        QTransform toStage;  // the button's twips to stage pixels
        std::vector<std::pair<const Instance*, QTransform>> masks;  // over it, to stage
    };

    // Every button on the stage in drawing order (the last is the topmost), with the masks
    // that clip it.
    void Buttons(Container& c, const QTransform& toStage,
                 std::vector<std::pair<const Instance*, QTransform>>& masks, std::vector<Hit>& out);

    std::vector<Hit> AllButtons();

    // Whether the stage point lies in what the instance shows (its shapes and sprites; a
    // button's hit state when `hit`).
    bool Covers(const Instance& inst, const QTransform& toStage, const QPointF& p, bool hit);

    // The topmost button under the point, or none.
    Instance* Pick(const QPointF& p);

    Instance* Find(Container& c, uint64_t id);

    // The button's condition actions for the event, and its new state.
    void Event(Instance& button, uint16_t event, uint8_t state);

    // Rolls out of the button that was under the pointer and over the one that is now.
    void Hover();
};

}  // namespace tevrano::player
