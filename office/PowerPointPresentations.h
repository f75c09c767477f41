// The Presentations object of "powerpoint.application" (PowerPoint.h): Open and Count.
#pragma once

#include <memory>
#include <string>

#include "office/AutomationObject.h"
#include "office/PowerPointSession.h"

namespace tevrano::platform::powerpoint {

class PresentationsObject : public automation::Object {
  public:
    explicit PresentationsObject(std::shared_ptr<Session> session);
    std::string ClassName() const override { return "Presentations"; }

  private:
    std::shared_ptr<Session> session_;
};

}  // namespace tevrano::platform::powerpoint
