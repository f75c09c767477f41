/*
 * Gives access to one opened deck. It holds the deck itself, so a later Open, which replaces the
 * session's active one, leaves it unchanged. FullName still answers after Quit; Slides throws.
 */
#include "office/PowerPointPresentation.h"

#include "office/PowerPointSlides.h"

namespace tevrano::platform::powerpoint {
using automation::ObjectPtr;
using automation::Value;

PresentationObject::PresentationObject(std::shared_ptr<Session> session, std::shared_ptr<Deck> deck)
    : session_(std::move(session)), deck_(std::move(deck)) {
    AddProperty("Slides", [this](const Bound&) {
        session_->RequireRunning();
        return Value(ObjectPtr(std::make_shared<SlidesObject>(session_, deck_)));
    });
    AddProperty("FullName", [this](const Bound&) { return Value(deck_->fullName); });
}

}  // namespace tevrano::platform::powerpoint
