// How the slides of a deck are shared out among the offices that write them as PDFs: a short
// deck, or any deck when the pool has one office, in one piece by one office, exactly as
// before there was a pool; a long one in ranges, handed out in order as offices ask for work,
// each smaller than the last so that the offices end at about the same time.
#pragma once

#include <deque>
#include <optional>

namespace tevrano::office {

struct SlideRange {
    int first = 0;  // counted from 1
    int last = 0;
    bool whole = false;  // every slide of the deck, in one PDF written without a page range, as
                         // one office alone writes it
    int tries = 0;       // how often it was handed out
    int Count() const { return last - first + 1; }
};

class RangePlan {
  public:
    // Decks of more slides than this are shared out.
    static constexpr int kLongDeck = 24;

    // The plan for a deck of `slides` slides and a pool of `offices` offices.
    RangePlan(int slides, int offices);

    // True when the deck is shared out in ranges.
    bool Shared() const { return shared_; }
    // The next range for an office while `working` offices take part (at least one): a range
    // given back comes first; none when every slide is handed out.
    std::optional<SlideRange> Next(int working);
    // A range whose office was lost is handed out again, unless it has had two tries (then
    // false).
    bool GiveBack(SlideRange range);
    // True while ranges are left to hand out.
    bool Left() const { return next_ <= slides_ || !returned_.empty(); }

  private:
    int slides_;
    bool shared_;
    int next_ = 1;
    std::deque<SlideRange> returned_;
};

}  // namespace tevrano::office
