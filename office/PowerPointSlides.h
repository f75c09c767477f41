// The Slides object of "powerpoint.application" (PowerPoint.h): Count and Item(Index), the
// slides of a presentation, hidden ones included.
#pragma once

#include <memory>
#include <string>

#include "office/AutomationObject.h"
#include "office/PowerPointSession.h"

namespace tevrano::platform::powerpoint {

class SlidesObject : public automation::Object {
  public:
    SlidesObject(std::shared_ptr<Session> session, std::shared_ptr<Deck> deck);
    std::string ClassName() const override { return "Slides"; }

  private:
    std::shared_ptr<Session> session_;
    std::shared_ptr<Deck> deck_;
};

}  // namespace tevrano::platform::powerpoint
