// The export of a presentation into PDFs by the offices of a pool (OfficePool.h).
//
// The deck's own office (the first office, or a batch worker's) loads it, and so does every
// office of the pool that nobody uses at the time, at once, since the slide count is known
// only once a load is done. The first load to count the slides makes the plan (RangePlan.h).
// A short deck is written whole by whichever office asks first, exactly as one office alone
// writes it; the other offices close it again. A long one is handed out in ranges to every
// office that has it loaded, the offices of the pool that do not run are started for it, and
// those that come free while it runs join in. When the deck's file itself lists enough slides
// for several offices (DeckLength.h), those that do not run start at once, beside the deck's
// own office, instead of once it has counted. Each range is a PDF of its own in a folder of
// the office that wrote it, there for the pictures as soon as it is written; a slide's page
// in it is drawn exactly as in a PDF of the whole deck.
//
// An office lost while it writes (it died, or hung past the time limit and was ended) is
// dropped; its range goes back for a second try by any office, and the office has a second go
// at the deck with a new process. A range that fails twice, a document that the office
// refuses, or a deck that every office gave up on fails the deck with its cause. A stop of the
// calling thread's job ends every office at work on the deck.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "office/DeckPdfs.h"
#include "office/OfficePool.h"
#include "office/RangePlan.h"

namespace tevrano::office {

// A range of slides written: by which office (its number in the pool), and when, in seconds
// since the export began.
struct RangeWritten {
    int office = 0;
    SlideRange range;
    int slides = 0;  // of the deck
    double began = 0;
    double ended = 0;
};
// Hears of every range of slides written, on the thread of the office that wrote it.
using RangeObserver = std::function<void(const RangeWritten&)>;

class PoolExporter : public DeckExporter {
  public:
    // The deck's own office is `own` (of `pool`); `observer`, when given, hears of every range
    // written, on the thread of the office that wrote it; with `readWords` the offices read the
    // slides' words too (OfficeChoice).
    PoolExporter(OfficePool& pool, Office& own, RangeObserver observer = {}, bool readWords = true)
        : pool_(pool), own_(own), observer_(std::move(observer)), readWords_(readWords) {}
    std::shared_ptr<DeckPdfs> Export(const std::string& presentation,
                                     const std::string& folder) override;

  private:
    OfficePool& pool_;
    Office& own_;
    RangeObserver observer_;
    bool readWords_;
};

}  // namespace tevrano::office
