// A presentation opened through the offices, and its slides exported as pictures: the steps
// that the conversion takes in turn, each a typed call.
//
//   const std::shared_ptr<DeckExporter> offices = OfficesOf(choice);   // create
//   Presentation deck(*offices, path);                                  // open
//   for (int i = 1; i <= deck.SlideCount(); ++i)                        // count
//       deck.ExportSlide(i, folder + "/" + std::to_string(i) + ".jpg", {720, 540});  // export
//   deck.Quit();                                                        // quit
//
// Open copies the presentation, read-only and under a plain name, into a private temporary
// folder, has the offices write it as PDFs there (DeckExport.h: one PDF, or one for each range
// of a long deck written by several offices at once), and judges the outcome by the first PDF
// written. The slides are the PDFs' pages (hidden slides included); ExportSlide draws one page
// into a picture of exactly the size asked for (PageRenderer) and writes it as a baseline JPEG
// (JpegWriter); the pictures of the following pages are made meanwhile, side by side, each as
// soon as its PDF is there (SlidePictures), so that their exports find them done. An export
// whose PDF the offices could not write fails as Open would have. Quit, or the end of the
// object, removes the temporary folder; the offices keep running for the next presentation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "office/DeckExport.h"
#include "office/DeckPdfs.h"
#include "office/OfficeErrors.h"
#include "pictures/PictureError.h"

namespace tevrano::office {

class Office;
class OfficePool;
class SlidePictures;

// Which offices export a presentation: the offices of `pool` (none: the program's shared pool,
// SharedPool), of which `own` is the deck's own (none: the pool's first; a batch worker's
// leased office), with `rangeObserver` hearing of every range of slides they write; or, in
// their place, `offices` (a stand-in office in tests). With `readWords`, the offices also
// read every slide's words (its title, text and notes) as they write it; without, a slide's
// title is its page's name in the outline of its PDF, and it has no text or notes.
struct OfficeChoice {
    OfficePool* pool = nullptr;
    Office* own = nullptr;
    RangeObserver rangeObserver;
    std::shared_ptr<DeckExporter> offices;
    bool readWords = true;
};

// The offices that `choice` names. Throws OfficeLost when it names a pool and there is no
// `soffice` on PATH.
std::shared_ptr<DeckExporter> OfficesOf(const OfficeChoice& choice);

// The size of a picture in pixels.
struct PictureSize {
    int width = 0;
    int height = 0;
};

// The deck's PDFs, kept past the end of their presentation (Presentation::KeepPages) in its
// temporary folder, which goes with this object.
class KeptPages {
  public:
    KeptPages(std::string folder, std::vector<PdfPage> pages, double width, double height)
        : folder_(std::move(folder)), pages_(std::move(pages)), width_(width), height_(height) {}
    ~KeptPages();
    KeptPages(const KeptPages&) = delete;
    KeptPages& operator=(const KeptPages&) = delete;
    // Slide i + 1's page.
    const std::vector<PdfPage>& Pages() const { return pages_; }
    // The first slide's size as it is shown, in points.
    double Width() const { return width_; }
    double Height() const { return height_; }

  private:
    std::string folder_;
    std::vector<PdfPage> pages_;
    double width_ = 0;
    double height_ = 0;
};

class Presentation {
  public:
    // Opens the presentation at `fileName` through `offices`, which must outlive it. Throws
    // PresentationError when the file cannot be given to the offices, DocumentRefused ("Cannot
    // open '<fileName>' as a presentation: ...") when they refuse it, and OfficeLost (or its
    // kinds: "Cannot open '<fileName>': ...") when they fail.
    Presentation(DeckExporter& offices, const std::string& fileName);
    // Quits.
    ~Presentation();
    Presentation(const Presentation&) = delete;
    Presentation& operator=(const Presentation&) = delete;

    // How many slides it has, hidden ones included.
    int SlideCount() const { return count_; }
    // Writes slide `index` (from 1) as a baseline JPEG of exactly `size` at `fileName`,
    // replacing a file there once the new one is complete. Throws PictureError when the
    // picture cannot be drawn or written or its size lies beyond 1 to 16384 pixels,
    // PresentationError for a slide it does not have or a presentation that has quit, and what
    // Open throws when the offices could not write the slide's PDF.
    void ExportSlide(int index, const std::string& fileName, PictureSize size);
    // The title of slide `index` as the slide shows it, read by an office (SlideTitles.h;
    // empty for a slide without text), once its slide is exported; what DeckPdfs::Title
    // gives.
    std::string Title(int index) const;
    // Keeps the PDFs of every slide for later drawings: once every slide is exported, the
    // temporary folder that holds them stays until the object returned goes (Quit leaves it
    // then). Throws what Open throws when the offices could not write a slide's PDF,
    // PictureError when the first page has no size, PresentationError after Quit.
    std::shared_ptr<KeptPages> KeepPages();
    // What slide `index` says (SlideTitles.h: its title as Title gives it, its text, notes and
    // links), once its slide is exported; what DeckPdfs::Words gives.
    SlideWords Words(int index) const;
    // Ends the presentation: no picture is drawn any more, the offices stop writing it, and its
    // temporary folder goes.
    void Quit() noexcept;

  private:
    std::string given_;   // the name that Open was given, for messages
    std::string folder_;  // the private temporary folder
    std::shared_ptr<DeckPdfs> pdfs_;
    int count_ = 0;
    std::unique_ptr<SlidePictures> pictures_;  // of the size last asked for
};

}  // namespace tevrano::office
