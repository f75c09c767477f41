// The Presentation object of "powerpoint.application" (PowerPoint.h): Slides and FullName.
#pragma once

#include <memory>
#include <string>

#include "office/AutomationObject.h"
#include "office/PowerPointSession.h"

namespace tevrano::platform::powerpoint {

class PresentationObject : public automation::Object {
  public:
    PresentationObject(std::shared_ptr<Session> session, std::shared_ptr<Deck> deck);
    std::string ClassName() const override { return "Presentation"; }

  private:
    std::shared_ptr<Session> session_;
    std::shared_ptr<Deck> deck_;
};

}  // namespace tevrano::platform::powerpoint
