// A presentation opened by the "powerpoint.application" objects (PowerPoint.h): its slides as
// the offices write them into PDFs in the session's folder, and the pictures being made of
// them.
#pragma once

#include <memory>
#include <string>

#include "office/DeckPdfs.h"
#include "office/SlidePictures.h"

namespace tevrano::platform::powerpoint {

struct Deck {
    std::string fullName;
    std::string given;  // the name that Open was given, for messages
    std::shared_ptr<DeckPdfs> pdfs;
    int count = 0;
    std::unique_ptr<SlidePictures> pictures;
    int Count() const { return count; }
};

}  // namespace tevrano::platform::powerpoint
