// The "powerpoint.application" automation class over LibreOffice Impress, run headless.
//
// Members (any letter case):
//   Application: WindowState, ShowWindowsInTaskbar, Visible (kept, no effect: nothing is
//     shown), Presentations, ActivePresentation, Quit.
//   Presentations: Open(FileName, ReadOnly, Untitled, WithWindow), Count.
//   Presentation: Slides, FullName.
//   Slides: Count, Item(Index).
//   Slide: SlideIndex, Export(FileName, FilterName, ScaleWidth, ScaleHeight).
//
// Open copies the presentation, read-only and under a plain name, into a private temporary
// folder, has the office (Office.h) write it as a PDF there, and judges the outcome by the
// PDF written. Slides are the PDF's pages (hidden slides included); Export renders one page
// into a picture of exactly ScaleWidth x ScaleHeight pixels (PageRenderer) and writes it as a
// baseline JPEG (JpegWriter); the pictures of the following pages are made meanwhile, side by
// side (SlidePictures), so that their exports find them done. Quit removes the temporary
// folder; so does the release of the last object when Quit was not called. The office itself
// keeps running for the next presentation.
#pragma once

#include <memory>

#include "office/Automation.h"
#include "office/PdfMaker.h"

namespace tevrano::platform {

// Creates the application object over the shared office. Throws automation::AutomationError
// when there is no `soffice` on PATH.
automation::ObjectPtr CreatePowerPointApplication();
// The same over another office (a stand-in in tests).
automation::ObjectPtr CreatePowerPointApplication(std::shared_ptr<PdfMaker> office);

}  // namespace tevrano::platform
