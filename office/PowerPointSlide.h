// The Slide object of "powerpoint.application" (PowerPoint.h): SlideIndex, Export (one page of
// the presentation's PDF as a picture) and Title, this layer's own: the slide's title as the
// office names the slide's page ("Slide 3" for one without a title; empty when the office
// named no pages).
#pragma once

#include <memory>
#include <string>

#include "office/AutomationObject.h"
#include "office/PowerPointSession.h"

namespace tevrano::platform::powerpoint {

class SlideObject : public automation::Object {
  public:
    SlideObject(std::shared_ptr<Session> session, std::shared_ptr<Deck> deck, int index);
    std::string ClassName() const override { return "Slide"; }

  private:
    void Export(const std::string& fileName, const std::string& filter, const automation::Value& w,
                const automation::Value& h);

    std::shared_ptr<Session> session_;
    std::shared_ptr<Deck> deck_;
    int index_;
};

}  // namespace tevrano::platform::powerpoint
