#include "office/PowerPointPresentations.h"

#include <cstdint>

#include "office/PowerPointPresentation.h"

namespace tevrano::platform::powerpoint {
using automation::ObjectPtr;
using automation::Value;

PresentationsObject::PresentationsObject(std::shared_ptr<Session> session)
    : session_(std::move(session)) {
    AddMethod("Open", {"FileName", "ReadOnly", "Untitled", "WithWindow"}, 1,
              [this](const Bound& a) {
                  session_->RequireRunning();
                  // The flags are read as PowerPoint reads them; a converted copy is never
                  // written back, so they change nothing here.
                  for (std::size_t i = 1; i < a.size(); ++i) {
                      if (!a[i].IsEmpty())
                          (void)a[i].ToInt32();
                  }
                  session_->active = ConvertToPdf(*session_, a[0].ToString());
                  return Value(
                      ObjectPtr(std::make_shared<PresentationObject>(session_, session_->active)));
              });
    AddProperty("Count",
                [this](const Bound&) { return Value(std::int32_t{session_->active ? 1 : 0}); });
}

}  // namespace tevrano::platform::powerpoint
