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
// folder, has the offices write it as PDFs there (DeckExport.h: one PDF, or one for each range
// of a long deck written by several offices at once), and judges the outcome by the first PDF
// written. Slides are the PDFs' pages (hidden slides included); Export renders one page into a
// picture of exactly ScaleWidth x ScaleHeight pixels (PageRenderer) and writes it as a
// baseline JPEG (JpegWriter); the pictures of the following pages are made meanwhile, side by
// side, each as soon as its PDF is there (SlidePictures), so that their exports find them
// done. An Export whose PDF the offices could not write fails as Open would have. Quit removes
// the temporary folder; so does the release of the last object when Quit was not called. The
// offices keep running for the next presentation.
#pragma once

#include <memory>

#include "office/Automation.h"
#include "office/DeckPdfs.h"
#include "office/PdfMaker.h"

namespace tevrano::platform {

// Creates the application object over the shared pool: this thread's own office
// (OfficeScope.h) and the offices that nobody uses at the time. Throws
// automation::AutomationError when there is no `soffice` on PATH.
automation::ObjectPtr CreatePowerPointApplication();
// The same over one office that writes one PDF of every slide (a stand-in in tests).
automation::ObjectPtr CreatePowerPointApplication(std::shared_ptr<PdfMaker> office);
// The same over other offices.
automation::ObjectPtr CreatePowerPointApplication(std::shared_ptr<DeckExporter> offices);

}  // namespace tevrano::platform
