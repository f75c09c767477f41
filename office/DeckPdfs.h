// A presentation's slides as PDFs, as an opened presentation (Presentation.h) reads them: one
// PDF of every slide, or one PDF for each range of slides when several offices wrote them at
// once (DeckExport.h).
#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "office/OfficeErrors.h"
#include "office/PdfMaker.h"
#include "office/SlideTitles.h"

namespace tevrano::office {

// Where a slide is: a page of a PDF.
struct PdfPage {
    std::string pdf;
    int page = 0;  // counted from 1 in that PDF
};

class DeckPdfs {
  public:
    virtual ~DeckPdfs() = default;
    virtual int SlideCount() const = 0;
    // The page of slide `index` (from 1), once its PDF is written; waits until then, or until
    // a stop is asked through `stop` (OfficeStopped). Throws DocumentRefused or OfficeLost when
    // the offices could not write it.
    virtual PdfPage Page(int index, std::stop_token stop = {}) = 0;
    // True when Page(index) answers at once: its PDF is written, or the offices failed or
    // ended the deck's export (Page then throws why). Never waits.
    virtual bool Settled(int index) = 0;
    // True when the slides come in several PDFs, each at its own time.
    virtual bool InRanges() const { return false; }
    // How many offices may be writing its PDFs while its pictures are drawn.
    virtual int Writers() const { return 0; }
    // The title of slide `index`, once its PDF is written: as the slide shows it when an
    // office read the deck's titles (SlideTitles.h; empty for a slide without text), else as
    // the office named its page in the PDF's outline (PageNames; "Slide 3" for a slide
    // without a title, empty when the office named no pages).
    virtual std::string Title(int index) = 0;
    // What slide `index` says, once its PDF is written: its title as Title gives it, its
    // text and speaker notes when an office read them (else none), and its links from its
    // page of the PDF (PdfLinks.h); by default its title alone.
    virtual SlideWords Words(int index) { return {Title(index), {}, {}, {}}; }
};

// The pages of one PDF, with the titles of its pages (none: empty titles) and their links.
std::shared_ptr<DeckPdfs> SinglePdf(std::string pdf, int pages,
                                    std::vector<std::string> titles = {},
                                    std::vector<std::vector<SlideLink>> links = {});

// What an opened presentation (Presentation.h) needs of the offices.
class DeckExporter {
  public:
    virtual ~DeckExporter() = default;
    // Has the presentation at `presentation` (a private copy) written as PDFs into the empty
    // folder `folder`; returns once the slide count is known and the PDF of the first slide is
    // written, which is all the outcome is judged by. Throws DocumentRefused when the office
    // cannot read the presentation, OfficeLost (OfficeTimedOut, OfficeStopped) when the
    // office failed or was stopped.
    virtual std::shared_ptr<DeckPdfs> Export(const std::string& presentation,
                                             const std::string& folder) = 0;
};

// An exporter that has `office` write one PDF of every slide (a stand-in office in tests).
std::shared_ptr<DeckExporter> WholeDeckExporter(std::shared_ptr<PdfMaker> office);

// What a PDF that an office wrote holds, for the outcome: its page count, the titles of its
// pages and their links. Throws DocumentRefused saying what is wrong when it is missing, empty or
// cannot be read.
struct WrittenPdf {
    int pages = 0;
    std::vector<std::string> titles;            // one a page, or none
    std::vector<std::vector<SlideLink>> links;  // one list a page
};
WrittenPdf ReadWrittenPdf(const std::string& pdf);

}  // namespace tevrano::office
