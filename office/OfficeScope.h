// Which office the presentation objects made on a thread use, and who hears of the ranges of
// slides that the offices write (DeckExport.h): the first office of the shared pool unless a
// scope says otherwise, for as long as it lives (a batch worker with its own office, the
// converter that prints the ranges). Scopes nest.
#pragma once

#include <functional>

namespace tevrano::platform {

class Office;
struct RangeWritten;
using RangeObserver = std::function<void(const RangeWritten&)>;

class OfficeScope {
  public:
    explicit OfficeScope(Office* office, RangeObserver observer = {});
    ~OfficeScope();
    OfficeScope(const OfficeScope&) = delete;
    OfficeScope& operator=(const OfficeScope&) = delete;

  private:
    Office* previousOffice_;
    RangeObserver previousObserver_;
};

// The office of the innermost scope of this thread (none: the shared pool's first office).
Office& CurrentOffice();
// Its observer; empty when none.
RangeObserver CurrentRangeObserver();

}  // namespace tevrano::platform
