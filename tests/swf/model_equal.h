// Compares two movies' object models: the first difference as text, or "" when they are the
// same. Characters are compared by what they hold; a character shared in one movie must be
// shared the same way in the other.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "swf/bits.h"
#include "swf/movie.h"

namespace swf = tevrano::swf;

namespace swftest {

// Walks both movies side by side, from the header through timelines, frames and operations down to
// characters, which can hold timelines and characters of their own. Every step returns empty text
// for "same", and the first text that isn't empty is passed straight up, so nothing is compared
// after a difference. The pairs of characters met so far stay in the object, so use a new one for
// each comparison.
class ModelCompare {
  public:
    std::string movies(const swf::Movie& a, const swf::Movie& b) {
        if (a.version() != b.version()) {
            return "version " + std::to_string(a.version()) + " / " + std::to_string(b.version());
        }
        // Rates are compared as the 8.8 fixed-point numbers that toFixed8 gives, not as doubles:
        // 12.5 and 12.501 both become 0x0C80 and count as equal. A rate out of that range makes
        // toFixed8 throw.
        if (swf::toFixed8(a.rate()) != swf::toFixed8(b.rate())) {
            return "rate";
        }
        if (a.width() != b.width() || a.height() != b.height() || a.left() != b.left() ||
            a.top() != b.top()) {
            return "stage size";
        }
        // The colours are compared only when both movies have one; the first test has already
        // settled that the flags agree.
        if (a.hasBackground() != b.hasBackground() ||
            (a.hasBackground() && !(a.background() == b.background()))) {
            return "background";
        }
        return timelines(a.timeline(), b.timeline(), "the movie");
    }

  private:
    // Maps a character of the first movie to the one it was matched with in the second. The keys
    // and values are plain addresses that own nothing, so both movies must stay alive during the
    // comparison.
    std::map<const swf::Character*, const swf::Character*> pairs_;

    // Copies the frames into a vector, since the timeline hands them out one at a time and the
    // comparison needs their number and access by index.
    static std::vector<swf::Frame> framesOf(const swf::Timeline& t) {
        std::vector<swf::Frame> frames;
        t.forEachFrame([&](const swf::Frame& f) { frames.push_back(f); });
        // A timeline without frames is saved with one empty frame.
        if (frames.empty()) {
            frames.emplace_back();
        }
        return frames;
    }

    // Extends `where` on the way down, so a message reads as a path with counts from 1, such as
    // "the movie, frame 2, operation 1, in a sprite, frame 1: 3 / 2 operations". The sizes are
    // compared before each loop, because the loops index both sides with one counter.
    std::string timelines(const swf::Timeline& a, const swf::Timeline& b,
                          const std::string& where) {
        std::vector<swf::Frame> fa = framesOf(a), fb = framesOf(b);
        if (fa.size() != fb.size()) {
            return where + ": " + std::to_string(fa.size()) + " / " + std::to_string(fb.size()) +
                   " frames";
        }
        for (size_t i = 0; i < fa.size(); ++i) {
            std::string at = where + ", frame " + std::to_string(i + 1);
            if (fa[i].size() != fb[i].size()) {
                return at + ": " + std::to_string(fa[i].size()) + " / " +
                       std::to_string(fb[i].size()) + " operations";
            }
            for (size_t k = 0; k < fa[i].size(); ++k) {
                std::string d = op(fa[i][k], fb[i][k], at + ", operation " + std::to_string(k + 1));
                if (!d.empty()) {
                    return d;
                }
            }
        }
        return "";
    }

    // Which fields count depends on the kind, so that is compared first. An action has only its
    // script, a removal only its depth, and a placement its optional fields and, unless it
    // modifies, its character.
    std::string op(const swf::FrameOp& a, const swf::FrameOp& b, const std::string& at) {
        if (a.kind != b.kind) {
            return at + ": kind";
        }
        if (a.kind == swf::FrameOp::Kind::Action) {
            return scripts(a.action->script(), b.action->script(), at);
        }
        const swf::PlaceOp &p = a.place, &q = b.place;
        if (p.depth != q.depth) {
            return at + ": depth";
        }
        if (a.kind == swf::FrameOp::Kind::Remove) {
            return "";
        }
        // Each optional value counts only where its flag is set. Testing the flag of one side is
        // enough, because the flags are compared just before and a mismatch ends the condition
        // there.
        if (p.kind != q.kind || p.hasMatrix != q.hasMatrix ||
            (p.hasMatrix && !(p.matrix == q.matrix)) ||
            p.hasColorTransform != q.hasColorTransform ||
            (p.hasColorTransform && !(p.colorTransform == q.colorTransform)) ||
            p.hasClip != q.hasClip || (p.hasClip && p.clip != q.clip) || p.hasName != q.hasName ||
            (p.hasName && p.name != q.name)) {
            return at + ": placement fields";
        }
        if (p.kind == swf::PlaceKind::Modify) {
            return "";
        }
        // Both pointers should be set here: a null one on the first side matches none of the casts
        // and is reported as an unknown kind.
        return characters(p.character.get(), q.character.get(), at);
    }

    // Compares the parsed statements field by field and in order, not the source text.
    static std::string scripts(const swf::ActionScript& a, const swf::ActionScript& b,
                               const std::string& at) {
        const auto &sa = a.statements(), &sb = b.statements();
        if (sa.size() != sb.size()) {
            return at + ": " + std::to_string(sa.size()) + " / " + std::to_string(sb.size()) +
                   " statements";
        }
        for (size_t i = 0; i < sa.size(); ++i) {
            if (sa[i].kind != sb[i].kind || sa[i].frame != sb[i].frame ||
                sa[i].name != sb[i].name || !(sa[i].value == sb[i].value)) {
                return at + ": statement " + std::to_string(i + 1);
            }
        }
        return "";
    }

    std::string characters(const swf::Character* a, const swf::Character* b,
                           const std::string& at) {
        // A character met before must have the same partner again. If A was matched with B in
        // frame 1 and frame 2 has A beside C, that is a difference even when B and C hold the
        // same. With the same partner the contents need no second look, since a difference in them
        // would have ended the comparison.
        if (auto it = pairs_.find(a); it != pairs_.end()) {
            return it->second == b ? "" : at + ": a shared character is not shared alike";
        }
        // Recorded before the contents are compared, so a character reached again further down is
        // answered from the map.
        pairs_[a] = b;
        if (auto* sa = dynamic_cast<const swf::Shape*>(a)) {
            auto* sb = dynamic_cast<const swf::Shape*>(b);
            return sb ? shapes(*sa, *sb, at) : at + ": a shape / another kind";
        }
        if (auto* ba = dynamic_cast<const swf::Bitmap*>(a)) {
            auto* bb = dynamic_cast<const swf::Bitmap*>(b);
            if (!bb) {
                return at + ": a bitmap / another kind";
            }
            return ba->data() == bb->data() && ba->width() == bb->width() ? ""
                                                                          : at + ": bitmap data";
        }
        // A sprite's timeline is compared by the same object, so sharing is followed across the
        // main timeline and the sprites.
        if (auto* pa = dynamic_cast<const swf::Sprite*>(a)) {
            auto* pb = dynamic_cast<const swf::Sprite*>(b);
            return pb ? timelines(pa->timeline(), pb->timeline(), at + ", in a sprite")
                      : at + ": a sprite / another kind";
        }
        if (auto* ua = dynamic_cast<const swf::Button*>(a)) {
            auto* ub = dynamic_cast<const swf::Button*>(b);
            return ub ? buttons(*ua, *ub, at) : at + ": a button / another kind";
        }
        // A class of character without a branch above counts as a difference, so it can't pass as
        // equal unchecked. A new class needs its own branch.
        return at + ": an unknown kind of character";
    }

    std::string shapes(const swf::Shape& a, const swf::Shape& b, const std::string& at) {
        if (!(a.bounds() == b.bounds())) {
            return at + ": shape bounds";
        }
        // The loops below index both shapes with one counter and rely on these sizes being equal.
        if (a.fills().size() != b.fills().size() || a.lines().size() != b.lines().size() ||
            a.records().size() != b.records().size()) {
            return at + ": shape sizes";
        }
        for (size_t i = 0; i < a.fills().size(); ++i) {
            const swf::FillStyle &f = a.fills()[i], &g = b.fills()[i];
            // Bitmaps are compared here only for being present on both sides, which lets the next
            // step look at one side alone.
            if (f.type != g.type || !(f.color == g.color) || !(f.matrix == g.matrix) ||
                bool(f.bitmap) != bool(g.bitmap)) {
                return at + ": fill " + std::to_string(i + 1);
            }
            if (f.bitmap) {
                // Goes through the character comparison, so a bitmap used by several fills must be
                // shared alike in both movies.
                std::string d = characters(f.bitmap.get(), g.bitmap.get(), at + ", fill");
                if (!d.empty()) {
                    return d;
                }
            }
        }
        for (size_t i = 0; i < a.lines().size(); ++i) {
            if (a.lines()[i].width != b.lines()[i].width ||
                !(a.lines()[i].color == b.lines()[i].color)) {
                return at + ": line style " + std::to_string(i + 1);
            }
        }
        for (size_t i = 0; i < a.records().size(); ++i) {
            // The distances dx, dy, ax and ay have no flag and are compared for every kind of
            // record, so they must agree even where a record doesn't use them.
            const swf::ShapeRecord &r = a.records()[i], &s = b.records()[i];
            // A style record's values count where its flags say they change.
            if (r.kind != s.kind || r.hasMove != s.hasMove || r.hasFill0 != s.hasFill0 ||
                r.hasFill1 != s.hasFill1 || r.hasLine != s.hasLine ||
                (r.hasMove && (r.moveX != s.moveX || r.moveY != s.moveY)) ||
                (r.hasFill0 && r.fill0 != s.fill0) || (r.hasFill1 && r.fill1 != s.fill1) ||
                (r.hasLine && r.line != s.line) || r.dx != s.dx || r.dy != s.dy || r.ax != s.ax ||
                r.ay != s.ay) {
                return at + ": shape record " + std::to_string(i + 1);
            }
        }
        return "";
    }

    std::string buttons(const swf::Button& a, const swf::Button& b, const std::string& at) {
        if (a.records().size() != b.records().size() || a.actions().size() != b.actions().size()) {
            return at + ": button sizes";
        }
        for (size_t i = 0; i < a.records().size(); ++i) {
            // Unlike a placement, a button record has no flags here: its matrix and colour
            // transform are always compared.
            const auto &r = a.records()[i], &s = b.records()[i];
            if (r.states != s.states || r.depth != s.depth || !(r.matrix == s.matrix) ||
                !(r.colorTransform == s.colorTransform)) {
                return at + ": button record " + std::to_string(i + 1);
            }
            std::string d = characters(r.character.get(), s.character.get(), at + ", button");
            if (!d.empty()) {
                return d;
            }
        }
        for (size_t i = 0; i < a.actions().size(); ++i) {
            // Actions are matched by position, so the same scripts in another order, or under
            // other events, are a difference.
            if (a.actions()[i].events != b.actions()[i].events) {
                return at + ": button events";
            }
            std::string d = scripts(a.actions()[i].action->script(),
                                    b.actions()[i].action->script(), at + ", button action");
            if (!d.empty()) {
                return d;
            }
        }
        return "";
    }
};

// Makes a new comparer for each call, because pairs left from an earlier one could match addresses
// that now belong to other characters.
inline std::string modelDifference(const swf::Movie& a, const swf::Movie& b) {
    return ModelCompare().movies(a, b);
}

}  // namespace swftest
