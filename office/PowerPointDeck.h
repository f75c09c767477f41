// A presentation opened by the "powerpoint.application" objects (PowerPoint.h): its PDF in the
// session's folder, open for its page count and sizes, and the pictures being made of its
// pages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "office/PageRenderer.h"
#include "office/SlidePictures.h"

namespace tevrano::platform::powerpoint {

struct Deck {
    std::string fullName;
    std::string pdfPath;
    std::unique_ptr<PageRenderer> pages;
    std::unique_ptr<SlidePictures> pictures;
    std::vector<std::string> titles;  // a slide's, from its page name (PageNames), or none
    int Count() const { return pages->PageCount(); }
};

}  // namespace tevrano::platform::powerpoint
