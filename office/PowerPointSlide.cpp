/*
 * Exports one slide as a JPEG and answers for its index and title. Export checks the filter, name
 * and size, then takes the picture from the SlidePictures kept in the deck. Because that set
 * belongs to the deck and not to the slide, exports of other slides at the same size share it; a
 * new size replaces it.
 */
#include "office/PowerPointSlide.h"

#include <cstdint>

#include "office/JpegWriter.h"
#include "office/OfficeErrors.h"
#include "office/PageRenderer.h"
#include "support/Text.h"

namespace tevrano::platform::powerpoint {
using automation::AutomationError;
using automation::Value;

SlideObject::SlideObject(std::shared_ptr<Session> session, std::shared_ptr<Deck> deck, int index)
    : session_(std::move(session)), deck_(std::move(deck)), index_(index) {
    AddProperty("SlideIndex", [this](const Bound&) { return Value(std::int32_t{index_}); });
    AddProperty("Title", [this](const Bound&) { return Value(deck_->pdfs->Title(index_)); });
    AddMethod("Export", {"FileName", "FilterName", "ScaleWidth", "ScaleHeight"}, 2,
              [this](const Bound& a) {
                  Export(a[0].ToString(), a[1].ToString(), a[2], a[3]);
                  return Value();
              });
}

void SlideObject::Export(const std::string& fileName, const std::string& filter, const Value& w,
                         const Value& h) {
    session_->RequireRunning();
    if (!SameIgnoringCase(filter, "jpg") && !SameIgnoringCase(filter, "jpeg"))
        throw AutomationError("Slide.Export: the filter '" + filter + "' is not supported");
    if (fileName.empty())
        throw AutomationError("Slide.Export: no file name");
    // A size left out counts as 0, which asks for the page's own.
    int width = w.IsEmpty() ? 0 : w.ToInt32();
    int height = h.IsEmpty() ? 0 : h.ToInt32();
    try {
        // Each missing side is filled in by itself, without following the other: width 1920 and no
        // height for a 720 x 540 point page gives 1920 x 720, and the slide is centred in it.
        if (width == 0 || height == 0) {
            // The slide's own size at 96 pixels an inch, from its page.
            const PdfPage where = deck_->pdfs->Page(index_);
            double pageW = 0;
            double pageH = 0;
            PageRenderer(where.pdf).PageSize(where.page, pageW, pageH);
            // Adding 0.5 rounds to the nearest pixel: 595.3 points are 793.73 pixels and become
            // 794, not 793.
            if (width == 0)
                width = static_cast<int>(pageW * 96.0 / 72.0 + 0.5);
            if (height == 0)
                height = static_cast<int>(pageH * 96.0 / 72.0 + 0.5);
        }
        // Negative sizes are caught here as well. At the upper limit a picture already takes 16384
        // * 16384 * 3 bytes, about 805 million.
        if (width < 1 || height < 1 || width > 16384 || height > 16384) {
            throw AutomationError("Slide.Export: the picture size " + std::to_string(width) +
                                  " x " + std::to_string(height) + " is out of range");
        }
        // The pictures of the deck's slides at this size are made ahead, side by side.
        if (!deck_->pictures || !deck_->pictures->Draws(width, height)) {
            // The old set is destroyed before the new one is built, so the two never hold workers
            // and pictures at the same time.
            deck_->pictures.reset();
            deck_->pictures = std::make_unique<SlidePictures>(
                deck_->pdfs, width, height,
                SlidePictures::WorkersFor(deck_->Count(), deck_->pdfs->Writers()));
        }
        WritePicture(fileName, deck_->pictures->Take(index_));
    } catch (const DocumentRefused& e) {
        // The offices could not write the PDF of this slide, which came after the first.
        throw AutomationError("Cannot open '" + deck_->given + "' as a presentation: " + e.what());
    } catch (const OfficeLost& e) {
        throw AutomationError("Cannot open '" + deck_->given + "': " + e.what());
    }
}

}  // namespace tevrano::platform::powerpoint
