/*
 * Counts a deck's slides and hands them out by index, each as a new SlideObject sharing the
 * session and deck. Both members throw once the application has quit.
 */
#include "office/PowerPointSlides.h"

#include <cstdint>

#include "office/PowerPointSlide.h"

namespace tevrano::platform::powerpoint {
using automation::AutomationError;
using automation::ObjectPtr;
using automation::Value;

SlidesObject::SlidesObject(std::shared_ptr<Session> session, std::shared_ptr<Deck> deck)
    : session_(std::move(session)), deck_(std::move(deck)) {
    AddProperty("Count", [this](const Bound&) {
        session_->RequireRunning();
        return Value(std::int32_t{deck_->Count()});
    });
    AddMethod("Item", {"Index"}, 1, [this](const Bound& a) {
        session_->RequireRunning();
        const std::int32_t i = a[0].ToInt32();
        // Slides count from 1, so a deck of 12 refuses 0 and 13. SlideObject stores the index
        // unchecked and relies on this test.
        if (i < 1 || i > deck_->Count()) {
            throw AutomationError("Slides.Item: index " + std::to_string(i) +
                                  " is out of range (1 to " + std::to_string(deck_->Count()) + ")");
        }
        return Value(ObjectPtr(std::make_shared<SlideObject>(session_, deck_, i)));
    });
}

}  // namespace tevrano::platform::powerpoint
