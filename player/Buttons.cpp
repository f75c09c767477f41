// Buttons: every button on the stage with the masks over it, what a point hits, the mouse
// events of a press and of a pointer that stays, and the buttons that take a press now.
#include "player/PlayerState.h"

#include <QPainterPath>

#include <algorithm>

namespace tevrano::player {

// Every button on the stage in drawing order (the last is the topmost), with the masks
// that clip it.
void MoviePlayer::State::Buttons(Container& c, const QTransform& toStage,
                                 std::vector<std::pair<const Instance*, QTransform>>& masks,
                                 std::vector<Hit>& out) {
    std::vector<std::pair<uint16_t, size_t>> open;  // clip depth, masks.size() before it
    for (auto& [depth, inst] : c.list) {
        while (!open.empty() && depth > open.back().first) {
            masks.resize(open.back().second);
            open.pop_back();
        }
        QTransform t = detail::ToTransform(inst->matrix) * toStage;
        if (inst->clipDepth) {
            open.emplace_back(inst->clipDepth, masks.size());
            masks.emplace_back(inst.get(), t);
            continue;
        }
        if (inst->kind == Instance::Kind::Button) {
            out.push_back(Hit{inst.get(), t, masks});
        } else if (inst->timeline) {
            Buttons(*inst->timeline, t, masks, out);
        }
    }
    while (!open.empty()) {
        masks.resize(open.back().second);
        open.pop_back();
    }
}

std::vector<MoviePlayer::State::Hit> MoviePlayer::State::AllButtons() {
    std::vector<Hit> out;
    std::vector<std::pair<const Instance*, QTransform>> masks;
    Buttons(*main, detail::StageTransform(*movie), masks, out);
    return out;
}

// Whether the stage point lies in what the instance shows (its shapes and sprites; a
// button's hit state when `hit`).
bool MoviePlayer::State::Covers(const Instance& inst, const QTransform& toStage, const QPointF& p,
                                bool hit) {
    bool invertible = false;
    QTransform back = toStage.inverted(&invertible);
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
Instance* MoviePlayer::State::Pick(const QPointF& p) {
    std::vector<Hit> all = AllButtons();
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

Instance* MoviePlayer::State::Find(Container& c, uint64_t id) {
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
void MoviePlayer::State::Event(Instance& button, uint16_t event, uint8_t state) {
    auto* b = static_cast<const swf::Button*>(button.character);
    for (const swf::Button::CondAction& a : b->actions()) {
        if (a.events & event) {
            // Button actions act on the timeline that holds the button.
            auto* t = dynamic_cast<Timeline*>(button.within);
            if (t) {
                queue.push_back(Queued{Self(*t), &a.action->script()});
            }
        }
    }
    if (button.buttonState != state) {
        button.buttonState = state;
        Face(button);
    }
}

// Rolls out of the button that was under the pointer and over the one that is now.
void MoviePlayer::State::Hover() {
    if (!pointerSet) {
        return;
    }
    Instance* now = Pick(pointer);
    uint64_t nowId = now ? now->id : 0;
    if (nowId == hovered) {
        return;
    }
    if (Instance* before = hovered ? Find(*main, hovered) : nullptr) {
        Event(*before, swf::Button::kMouseOut, swf::Button::kUp);
    }
    if (now) {
        Event(*now, swf::Button::kMouseOver, swf::Button::kOver);
    }
    hovered = nowId;
    RunActions();
}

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
            QTransform t = detail::ToTransform(r.matrix) * it->toStage;
            area = area.united(t.map(art->second->Area()));
        }
        for (const auto& [mask, toStage] : it->masks) {
            QPainterPath cover;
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
            area = area.intersected(cover);
        }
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
            b.point = QPointF(b.bounds.left() + b.bounds.width() * ((i % 64) + 0.5) / 64,
                              b.bounds.top() + b.bounds.height() * ((i / 64) + 0.5) / 64);
        }
        out.push_back(std::move(b));
    }
    return out;
}

}  // namespace tevrano::player
