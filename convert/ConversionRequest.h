// What one conversion is asked to do: the wizard and the converter check their inputs once, into
// a request, and the conversion reads nothing else of them. Its host only hears how it goes
// (ConversionHost.h); where the program's kit and offices are is in its settings
// (ConversionDriver.h, ConversionSettings).
#pragma once

#include <string>

#include "convert/ConversionVideo.h"
#include "convert/ExportSize.h"
#include "convert/SpeedRule.h"

namespace tevrano::convert {

struct ConversionRequest {
    // The presentation and the output folder, as given (the wizard's boxes txtHelpFile and
    // txtOutput, the converter's arguments): the wizard checks them as its steps change, the
    // converter before it starts; the conversion takes them as they are.
    std::string presentation;
    std::string outputFolder;
    // The display speed (the wizard's box txtT, --speed).
    DisplaySpeed speed;
    // The size of the slide pictures (the wizard's hidden boxes txtW and txtH). A size whose
    // text was no 16-bit whole number is carried as `exportSizeFailure`, the description of
    // why: the conversion then ends once the interpreter kit is staged, with that message.
    ExportSize exportSize;
    std::string exportSizeFailure;
    // Also write the web player (WebPlayer.h) beside the page.
    bool webPlayer = false;
    // Also make the video, its poster and its page (ConversionVideo.h) from the movie.
    VideoRequest video;
    // Write the page (and the web player) only with a new movie, so that a failed conversion
    // leaves nothing new in the output folder (a batch); otherwise the page is also written
    // after a failed export or build, as the wizard does.
    bool pageOnlyWithMovie = false;
    // The caller holds the output folder's lock (ConversionLock.h, OutputFolderLockFile);
    // otherwise the conversion takes it.
    bool outputFolderHeld = false;
};

}  // namespace tevrano::convert
