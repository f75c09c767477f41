#include "office/RangePlan.h"

#include <algorithm>

namespace tevrano::office {
namespace {

// No range is smaller than this (but the last), as every PDF costs the office about as much
// as a few pages.
constexpr int kSmallest = 8;
// While one office works alone, it takes half of what is left, at least this much: another
// office that comes free later takes a share, and one that never comes costs a PDF or two.
constexpr int kAlone = 40;

}  // namespace

RangePlan::RangePlan(int slides, int offices)
    : slides_(std::max(slides, 0)), shared_(slides > kLongDeck && offices > 1) {}

std::optional<SlideRange> RangePlan::Next(int working) {
    if (!returned_.empty()) {
        SlideRange range = returned_.front();
        returned_.pop_front();
        ++range.tries;
        return range;
    }
    if (next_ > slides_)
        return std::nullopt;
    SlideRange range;
    range.first = next_;
    range.tries = 1;
    if (!shared_) {
        range.whole = true;
        range.last = slides_;
    } else {
        const int left = slides_ - next_ + 1;
        working = std::max(working, 1);
        // An office's share of what is left (half of it for an office alone), so that the
        // ranges shrink as the deck goes and the offices end at about the same time; but the
        // first range of offices side by side is a small one, so that the pictures of the
        // first slides can be drawn early.
        const int least = working == 1 ? kAlone : kSmallest;
        int size = std::max((left + working - 1) / working, least);
        if (working == 1)
            size = std::max((left + 1) / 2, kAlone);
        else if (next_ == 1)
            size = kSmallest;
        if (left - size < least)
            size = left;  // no small rest
        range.last = next_ + size - 1;
        range.whole = range.first == 1 && range.last == slides_;  // one piece after all
    }
    next_ = range.last + 1;
    return range;
}

bool RangePlan::GiveBack(SlideRange range) {
    if (range.tries >= 2)
        return false;
    returned_.push_front(range);
    return true;
}

}  // namespace tevrano::office
