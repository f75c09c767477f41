// The slide export: every slide of the presentation becomes the picture "i.jpg" in
// ScriptDir, through the office's typed steps (office/Presentation.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "convert/ConversionHost.h"
#include "office/Presentation.h"

namespace tevrano::convert {

// Takes the designed steps in order through `offices` (open the presentation; count its
// slides; export each slide at `width` x `height`; quit) and returns the slide count,
// reporting the opening and each slide to `progress`. Once the presentation is open and
// counted, the slide pictures already in `scriptDir` (any "<number>.jpg", left by an earlier
// and maybe longer presentation) are removed, so that the folder holds this presentation's
// pictures only; a presentation that does not open leaves them as they were. Any failure
// throws (the office's errors, office/OfficeErrors.h, the pictures' PictureError, or another
// std::exception; "Overflow" for a count beyond 16 bits), and so does a stop asked through
// `stop` before a slide (ConversionStopped); the presentation quits on every path.
//
// With `titles`, it also reads every slide's title (SlideTitle) into it, in slide order; with
// `words`, what every slide says (Presentation::Words), its title as SlideTitle makes it; with
// `pages`, it keeps the slides' PDFs there (Presentation::KeepPages) for the video.
std::int16_t ExportSlides(office::DeckExporter& offices, const std::string& presentationPath,
                          const std::string& scriptDir, std::int16_t width, std::int16_t height,
                          const std::function<void(const ConversionProgress&)>& progress = {},
                          std::vector<std::string>* titles = nullptr, std::stop_token stop = {},
                          std::vector<office::SlideWords>* words = nullptr,
                          std::shared_ptr<office::KeptPages>* pages = nullptr);

// What a slide is called in the video's chapters: its title as the office gives it
// (Presentation::Title) on one line, the first 100 characters of a longer one and "…";
// "Slide <number>" when it has none.
std::string SlideTitle(const std::string& officeTitle, int number);

}  // namespace tevrano::convert
