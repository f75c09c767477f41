// The player: a movie prepared for playing (its shapes' paths and its pictures' slots, the
// nesting checked), and the answers to its queries. The playing itself is the state's
// (PlayerState.h).
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "player/PlayerState.h"

namespace tevrano::player {

namespace {

// Prepares the characters of a movie: every shape's paths and every picture's slot, walking
// the characters iteratively; refuses nesting deeper than kMaxNesting and sprites that hold
// themselves.
void Prepare(detail::Movie& movie) {
    std::unordered_map<const swf::Character*, int> depthOf;  // done: how deep it nests
    // The characters on the stack right now: the path from a root down to the one being walked.
    // Meeting one of them again further down means a cycle, while a character that merely appears
    // in several places is found in depthOf instead.
    std::unordered_set<const swf::Character*> open;
    struct Step {
        const swf::Character* c;
        std::vector<const swf::Character*> inner;
        size_t next = 0;
        int depth = 0;  // of the sprites and buttons it holds, itself included
    };
    // Lists what a character holds directly. A shape holds nothing, but its pictures get their
    // slots here, when it is put on the stack, because BuildShapeArt looks them up in slotOf once
    // the shape is done.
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
                if (f.bitmap && !movie.slotOf.count(f.bitmap.get())) {
                    // The size before the push is the slot: the first picture gets 0, the next 1.
                    // A picture that several shapes use keeps the slot it got first.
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
                if (auto d = depthOf.find(c); d != depthOf.end()) {
                    top.depth = std::max(top.depth, d->second);
                    continue;
                }
                if (open.count(c)) {
                    throw PlayerError("a sprite contains itself, directly or through others");
                }
                open.insert(c);
                // The push may move the stack's storage and leave `top` dangling, so the loop
                // starts over right after it.
                stack.push_back(Step{c, innerOf(c)});
                continue;
            }
            const swf::Character* done = top.c;
            // A shape counts 0 and anything else adds 1 to the deepest thing it holds: a sprite
            // with only shapes is 1 deep, a sprite around that one 2. A depth of 64 passes, 65 is
            // refused.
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
            // Characters finish once each, so a shape placed in many frames or sprites has its
            // paths built a single time.
            if (auto* shape = dynamic_cast<const swf::Shape*>(done)) {
                movie.shapes[done] = detail::BuildShapeArt(*shape, movie);
            }
        }
    }
}

}  // namespace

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
        // The constructor does not know the path, so its refusals get it here.
        throw PlayerError(path + ": " + e.what());
    }
}

MoviePlayer::MoviePlayer(std::shared_ptr<const swf::Movie> model, std::vector<swf::Skipped> skipped)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    // Twips to whole pixels, rounded up: at 20 twips to the pixel, a stage 1010 twips wide is 50.5
    // pixels and becomes 51.
    double w = std::ceil(model->width() / double(swf::kTwipsPerPixel));
    double h = std::ceil(model->height() / double(swf::kTwipsPerPixel));
    // Tested while still doubles, before the conversion to int below, and written as a negation so
    // that a NaN is refused too.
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
    // A movie that sets no background gets white. The colour's alpha is dropped below, so the
    // stage is opaque.
    swf::Color bg = model->hasBackground() ? model->background() : swf::Color{255, 255, 255, 255};
    s.movie->background = QColor(bg.r, bg.g, bg.b);
    // Must come before the two vectors below are sized: it is what fills `bitmaps`, and both are
    // indexed by picture slot.
    Prepare(*s.movie);
    s.images.resize(s.movie->bitmaps.size());
    s.standIns.resize(s.movie->bitmaps.size());

    s.mainFrames = model->timeline().frames();
    // One empty frame stands in for none, so that frame index 0 exists and FrameCount() is at
    // least 1.
    if (s.mainFrames.empty()) {
        s.mainFrames.emplace_back();
    }
    s.main = std::make_shared<Timeline>();
    // A pointer into the state itself. It survives a move of the MoviePlayer, since the state
    // stays where it is on the heap, but mainFrames must not be replaced while the timeline uses
    // it.
    s.main->frames = &s.mainFrames;
    s.Enter(*s.main, 0);
    s.RunActions();
}

std::shared_ptr<const swf::Movie> MoviePlayer::Movie() const {
    return state_->movie->model;
}

// Defaulted here, where State is a complete type, as the unique_ptr needs to delete it. A player
// that was moved from has no state left and may only be destroyed or assigned to.
MoviePlayer::~MoviePlayer() = default;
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
    return static_cast<int>(state_->mainFrames.size());
}

const std::vector<swf::Skipped>& MoviePlayer::Skipped() const {
    return state_->skipped;
}

int MoviePlayer::FrameNumber() const {
    return state_->main->current + 1;
}

std::int64_t MoviePlayer::StepCount() const {
    return state_->ticks;
}

void MoviePlayer::Step() {
    State& s = *state_;
    // Counted before anything advances, so that whatever this step does belongs to the new tick.
    // The pointer is looked at last, when the actions have changed the display.
    ++s.ticks;
    s.Advance(*s.main);
    s.RunActions();
    s.Hover();
}
bool MoviePlayer::Halted() const {
    State& s = *state_;
    // A main timeline with a single frame counts as halted even while its `playing` flag is set,
    // since it has no other frame to go to.
    return !(s.main->playing && s.main->frames->size() > 1) && s.OthersHalted();
}

bool MoviePlayer::Ended() const {
    State& s = *state_;
    if (s.main->looped) {
        return true;
    }
    // `current` counts from 0: of 10 frames, the last is 9. Whether the main timeline is still
    // playing does not matter here.
    return s.main->current + 1 == static_cast<int>(s.main->frames->size()) && s.OthersHalted();
}
std::map<std::string, swf::Literal> MoviePlayer::Variables() const {
    return state_->main->variables;
}

const std::vector<std::string>& MoviePlayer::Traces() const {
    return state_->traces;
}

}  // namespace tevrano::player
