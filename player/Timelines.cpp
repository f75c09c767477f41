// The timelines: one tick of every playing timeline, the actions that frames and buttons
// queue and the statements they run, and all the timelines at once.
#include "player/PlayerState.h"

#include <cmath>
#include <cstdio>

namespace tevrano::player {

namespace {

// Actions that one tick may run, gotos included: beyond this a script that keeps jumping
// to its own frame is ended for the tick.
constexpr int kMaxActionsPerTick = 100000;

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

// One tick of a timeline: its next frame when it plays, then the sprites on it that were
// there before this tick.
void MoviePlayer::State::Advance(Timeline& t) {
    int count = static_cast<int>(t.frames->size());
    if (t.playing && count > 1) {
        if (t.current + 1 < count) {
            Enter(t, t.current + 1);
        } else {
            Goto(t, 0);
            t.looped = true;
        }
    }
    AdvanceChildren(t);
}

void MoviePlayer::State::AdvanceChildren(Container& c) {
    std::vector<std::weak_ptr<Timeline>> children;
    for (auto& [depth, inst] : c.list) {
        if (inst->bornAt == ticks) {
            continue;  // placed in this tick: it shows its first frame first
        }
        if (inst->timeline) {
            children.push_back(inst->timeline);
        }
        if (inst->face) {
            AdvanceChildren(*inst->face);
        }
    }
    for (auto& w : children) {
        if (auto t = w.lock()) {
            Advance(*t);
        }
    }
}

void MoviePlayer::State::RunActions() {
    int ran = 0;
    while (!queue.empty()) {
        Queued q = queue.front();
        queue.pop_front();
        if (++ran > kMaxActionsPerTick) {
            queue.clear();
            return;
        }
        std::shared_ptr<Timeline> t = q.target.lock();
        if (!t) {
            continue;  // its sprite is gone
        }
        for (const swf::Statement& s : q.script->statements()) {
            Run(*t, s);
        }
    }
}

void MoviePlayer::State::Run(Timeline& t, const swf::Statement& s) {
    using K = swf::Statement::Kind;
    switch (s.kind) {
        case K::Stop:
            t.playing = false;
            break;
        case K::Play:
            t.playing = true;
            break;
        case K::NextFrame:
            Goto(t, t.current + 1);
            t.playing = false;
            break;
        case K::PrevFrame:
            Goto(t, t.current - 1);
            t.playing = false;
            break;
        case K::GotoAndPlay:
        case K::GotoAndStop:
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

template <class Fn>
void MoviePlayer::State::EachTimeline(Container& c, Fn&& fn) {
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

bool MoviePlayer::State::OthersHalted() {
    bool halted = true;
    EachTimeline(*main, [&](Timeline& t) {
        if (t.playing && t.frames->size() > 1) {
            halted = false;
        }
    });
    return halted;
}

}  // namespace tevrano::player
