// The Application object of "powerpoint.application" (PowerPoint.h): WindowState,
// ShowWindowsInTaskbar, Visible, Presentations, ActivePresentation and Quit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "office/AutomationObject.h"
#include "office/PowerPointSession.h"

namespace tevrano::platform::powerpoint {

class ApplicationObject : public automation::Object {
  public:
    explicit ApplicationObject(std::shared_ptr<Session> session);
    std::string ClassName() const override { return "Application"; }

  private:
    void AddFlag(const char* name, std::int32_t& field);

    std::shared_ptr<Session> session_;
    std::int32_t windowState_ = 1;
    std::int32_t showInTaskbar_ = -1;
    std::int32_t visible_ = 0;
};

}  // namespace tevrano::platform::powerpoint
