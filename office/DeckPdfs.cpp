/*
 * Serves a deck whose slides all lie in one PDF, where slide n is page n. Export has the office
 * write the file, reads its page count, titles and links back once, and hands these to an object
 * that answers from memory. That read must follow MakePdf, since it judges the outcome by the file
 * found on disk.
 */
#include "office/DeckPdfs.h"

#include <sys/stat.h>

#include "office/PdfLinks.h"
#include "pictures/PageRenderer.h"
#include "pictures/PictureError.h"

namespace tevrano::office {
namespace {

class WholePdf : public DeckPdfs {
  public:
    WholePdf(std::string pdf, int pages, std::vector<std::string> titles,
             std::vector<std::vector<SlideLink>> links)
        : pdf_(std::move(pdf)),
          pages_(pages),
          titles_(std::move(titles)),
          links_(std::move(links)) {}
    int SlideCount() const override { return pages_; }
    std::string Title(int index) override {
        // Slide 3 reads titles_[2]; index 0, an index past the end, or a deck without titles gives
        // an empty string.
        return index >= 1 && index <= static_cast<int>(titles_.size())
                   ? titles_[static_cast<std::size_t>(index - 1)]
                   : std::string();
    }
    SlideWords Words(int index) override {
        SlideWords words;
        words.title = Title(index);
        // Checked against its own size, as links_ may be empty or shorter than titles_; the slide
        // then simply has no links.
        if (index >= 1 && index <= static_cast<int>(links_.size()))
            words.links = links_[static_cast<std::size_t>(index - 1)];
        return words;
    }
    // The stop token is ignored because nothing here waits. The index is passed on unchecked, so
    // callers keep it within 1 to SlideCount().
    PdfPage Page(int index, std::stop_token) override { return {pdf_, index}; }
    bool Settled(int) override { return true; }

  private:
    std::string pdf_;
    int pages_;
    std::vector<std::string> titles_;
    std::vector<std::vector<SlideLink>> links_;
};

class WholeExporter : public DeckExporter {
  public:
    explicit WholeExporter(std::shared_ptr<PdfMaker> office) : office_(std::move(office)) {}
    std::shared_ptr<DeckPdfs> Export(const std::string& presentation,
                                     const std::string& folder) override {
        const std::string pdf = folder + "/presentation.pdf";
        office_->MakePdf(presentation, pdf);
        WrittenPdf written = ReadWrittenPdf(pdf);
        return SinglePdf(pdf, written.pages, std::move(written.titles), std::move(written.links));
    }

  private:
    std::shared_ptr<PdfMaker> office_;
};

}  // namespace

std::shared_ptr<DeckPdfs> SinglePdf(std::string pdf, int pages, std::vector<std::string> titles,
                                    std::vector<std::vector<SlideLink>> links) {
    return std::make_shared<WholePdf>(std::move(pdf), pages, std::move(titles), std::move(links));
}

std::shared_ptr<DeckExporter> WholeDeckExporter(std::shared_ptr<PdfMaker> office) {
    return std::make_shared<WholeExporter>(std::move(office));
}

WrittenPdf ReadWrittenPdf(const std::string& pdf) {
    struct stat st {};
    // Any failure of stat ends here, before the renderer opens the file, so that a missing and an
    // empty PDF each get their own message.
    if (::stat(pdf.c_str(), &st) != 0)
        throw DocumentRefused("LibreOffice wrote no PDF");
    if (st.st_size == 0)
        throw DocumentRefused("LibreOffice wrote an empty PDF");
    try {
        const pictures::PageRenderer pages(pdf);
        // PdfLinks runs inside the try too, so a PictureError from either reader becomes
        // DocumentRefused; exceptions of other types pass through unchanged.
        return {pages.PageCount(), pages.PageNames(), PdfLinks(pdf)};
    } catch (const pictures::PictureError& e) {
        throw DocumentRefused(e.what());
    }
}

}  // namespace tevrano::office
