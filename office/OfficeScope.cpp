/*
 * Holds a thread's office and observer in thread-local variables that scopes save and restore, so
 * scopes must end in reverse order on their own thread.
 */
#include "office/OfficeScope.h"

#include "office/OfficePool.h"

namespace tevrano::platform {
namespace {

thread_local Office* scopeOffice = nullptr;
thread_local RangeObserver scopeObserver;

}  // namespace

OfficeScope::OfficeScope(Office* office, RangeObserver observer)
    : previousOffice_(scopeOffice), previousObserver_(scopeObserver) {
    if (office != nullptr)
        scopeOffice = office;
    // A null office keeps the outer one, but an empty observer still replaces the outer observer
    // until this scope ends.
    scopeObserver = std::move(observer);
}

OfficeScope::~OfficeScope() {
    scopeOffice = previousOffice_;
    scopeObserver = std::move(previousObserver_);
}

Office& CurrentOffice() {
    return scopeOffice != nullptr ? *scopeOffice : SharedOffice();
}

RangeObserver CurrentRangeObserver() {
    return scopeObserver;
}

}  // namespace tevrano::platform
