// An office as an opened presentation (Presentation.h) sees it. The office of Office.h is one;
// tests put stand-ins in its place.
#pragma once

#include <string>

#include "office/OfficeErrors.h"

namespace tevrano::office {

// What an opened presentation needs of an office.
class PdfMaker {
  public:
    virtual ~PdfMaker() = default;
    // Writes every slide of the presentation at `presentation` (a private copy), hidden
    // ones included, as a PDF at `pdf`. Throws DocumentRefused when the office cannot read
    // the presentation, OfficeTimedOut or another OfficeLost when the office failed.
    virtual void MakePdf(const std::string& presentation, const std::string& pdf) = 0;
};

}  // namespace tevrano::office
