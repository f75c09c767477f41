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
// Open converts the presentation to PDF with `soffice` in a private temporary folder with a
// user profile of its own, and judges the outcome by the PDF written. Slides are the PDF's
// pages (hidden slides included); Export renders one page into a picture of exactly
// ScaleWidth x ScaleHeight pixels and writes it as a baseline JPEG. A page of the picture's
// proportions fills it; any other keeps its own, centred on the stage colour (FitRectangle).
// Quit removes the temporary folder; so does the release of the last object when Quit was
// not called.
#pragma once

#include <chrono>

#include "platform/automation/Automation.h"

namespace tevrano::platform {

// Creates the application object. Throws automation::AutomationError when there is no
// `soffice` on PATH.
automation::ObjectPtr CreatePowerPointApplication();

// How long one conversion by LibreOffice may take before the office process is killed and
// Open fails (5 minutes unless set).
void SetOfficeTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds OfficeTimeLimit();

// Quality (1 to 100) of the exported pictures.
inline constexpr int kExportJpegQuality = 90;

// Writes RGB pixels (3 bytes per pixel, rows of `stride` bytes) as a baseline JPEG at
// `path`, replacing a file there only once the new one is complete. Throws
// automation::AutomationError on failure.
void WriteJpeg(const std::string& path, const unsigned char* rgb, int width, int height,
               std::size_t stride, int quality = kExportJpegQuality);

}  // namespace tevrano::platform
