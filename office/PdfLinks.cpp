#include "office/PdfLinks.h"

#include <Annot.h>
#include <GlobalParams.h>
#include <Link.h>
#include <PDFDoc.h>
#include <Page.h>
#include <goo/GooString.h>

#include <algorithm>
#include <memory>

namespace tevrano::office {
namespace {

// Poppler's messages about a damaged file stay off the terminal; the pictures say what is
// wrong with a PDF.
void Quiet(ErrorCategory, Goffset, const char*) {}

double Fraction(double value) {
    return std::clamp(value, 0.0, 1.0);
}

}  // namespace

std::vector<std::vector<SlideLink>> PdfLinks(const std::string& pdf) {
    std::vector<std::vector<SlideLink>> pages;
    // Poppler's global settings live while any user of poppler needs them (poppler-cpp's
    // documents count as such users too).
    const GlobalParamsIniter params(Quiet);
    PDFDoc document(std::make_unique<GooString>(pdf));
    if (!document.isOk())
        return pages;
    const int count = document.getNumPages();
    for (int number = 1; number <= count; ++number) {
        std::vector<SlideLink>& links = pages.emplace_back();
        Page* page = document.getPage(number);
        if (page == nullptr)
            continue;
        const PDFRectangle* box = page->getCropBox();
        const double width = box->x2 - box->x1;
        const double height = box->y2 - box->y1;
        const int rotation = ((page->getRotate() % 360) + 360) % 360;
        if (width <= 0 || height <= 0)
            continue;
        const std::unique_ptr<Links> found = page->getLinks();
        if (!found)
            continue;
        for (AnnotLink* link : found->getLinks()) {
            LinkAction* action = link ? link->getAction() : nullptr;
            if (action == nullptr || action->getKind() != actionURI || !action->isOk())
                continue;
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            link->getRect(&x1, &y1, &x2, &y2);
            // From the PDF's space (y up from the bottom) to the page as shown.
            double left = Fraction((std::min(x1, x2) - box->x1) / width);
            double right = Fraction((std::max(x1, x2) - box->x1) / width);
            double top = Fraction((box->y2 - std::max(y1, y2)) / height);
            double bottom = Fraction((box->y2 - std::min(y1, y2)) / height);
            if (rotation == 90) {
                std::tie(left, right, top, bottom) =
                    std::make_tuple(1 - bottom, 1 - top, left, right);
            } else if (rotation == 180) {
                std::tie(left, right, top, bottom) =
                    std::make_tuple(1 - right, 1 - left, 1 - bottom, 1 - top);
            } else if (rotation == 270) {
                std::tie(left, right, top, bottom) =
                    std::make_tuple(top, bottom, 1 - right, 1 - left);
            }
            if (right <= left || bottom <= top)
                continue;
            links.push_back({static_cast<const LinkURI*>(action)->getURI(), left, top, right - left,
                             bottom - top});
        }
    }
    return pages;
}

}  // namespace tevrano::office
