#include "office/Presentation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "office/OfficePool.h"
#include "office/SlidePictures.h"
#include "pictures/JpegWriter.h"
#include "pictures/PageRenderer.h"
#include "platform/Process.h"
#include "support/FileSystem.h"
#include "support/TempFolder.h"
#include "support/Text.h"

namespace tevrano::office {
namespace fs = std::filesystem;

namespace {

// ".ppt" of "talk.PPT": the extension that the private copy keeps, so that the office knows
// the format by it; none for a name without a plain one.
std::string ExtensionOf(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > 6)
        return {};
    std::string ext;
    for (std::size_t i = dot + 1; i < name.size(); ++i) {
        const char c = support::AsciiLower(name[i]);
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return {};
        ext += c;
    }
    return ext.empty() ? ext : "." + ext;
}

// Runs `work`; what the offices throw names the presentation `given`, and keeps its kind.
template <typename Work>
void NamingThePresentation(const std::string& given, const Work& work) {
    const std::string lost = "Cannot open '" + given + "': ";
    try {
        work();
    } catch (const DocumentRefused& e) {
        throw DocumentRefused("Cannot open '" + given + "' as a presentation: " + e.what());
    } catch (const OfficeTimedOut& e) {
        throw OfficeTimedOut(lost + e.what());
    } catch (const OfficeStopped& e) {
        throw OfficeStopped(lost + e.what());
    } catch (const OfficeLost& e) {
        throw OfficeLost(lost + e.what());
    }
}

void RemoveFolder(const std::string& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace

std::shared_ptr<DeckExporter> OfficesOf(const OfficeChoice& choice) {
    if (choice.offices)
        return choice.offices;
    if (platform::FindOnPath("soffice").empty()) {
        throw OfficeLost(
            "Cannot create object 'powerpoint.application': LibreOffice (soffice) was not found "
            "on PATH");
    }
    // The pool lives as long as the program; the export only borrows its offices: the deck's
    // own office and those that nobody uses at the time.
    OfficePool& pool = choice.pool != nullptr ? *choice.pool : SharedPool();
    return std::make_shared<PoolExporter>(pool, choice.own != nullptr ? *choice.own : pool.First(),
                                          choice.rangeObserver, choice.readWords);
}

Presentation::Presentation(DeckExporter& offices, const std::string& fileName) : given_(fileName) {
    const std::string path = support::AbsolutePath(fileName);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw PresentationError("Cannot open '" + fileName + "': " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw PresentationError("Cannot open '" + fileName + "': it is not a file");
    if (st.st_size == 0)
        throw PresentationError("Cannot open '" + fileName + "': the file is empty");

    try {
        folder_ = support::MakeTemporaryFolder("tevrano-deck-");
    } catch (const support::FileSystemError& e) {
        throw PresentationError(e.what());
    }
    // From here on the folder goes on every path.
    try {
        const std::string work = folder_ + "/open-1";
        const std::string inFolder = work + "/in";
        const std::string outFolder = work + "/pdf";
        // One folder at a time: a folder of ours removed meanwhile (the program is ending) is
        // not made again.
        std::error_code ec;
        for (const std::string& folder : {work, inFolder, outFolder}) {
            if (!ec)
                fs::create_directory(folder, ec);
        }
        if (ec)
            throw PresentationError("Cannot make the folder '" + work + "': " + ec.message());

        // The office sees a read-only copy under a plain name in our own folder: the user's
        // file name can never read as anything but a name, and the user's file is never
        // touched.
        const std::string input = inFolder + "/presentation" + ExtensionOf(path);
        fs::copy_file(path, input, fs::copy_options::overwrite_existing, ec);
        if (!ec)
            fs::permissions(input, fs::perms::owner_read, ec);
        if (ec)
            throw PresentationError("Cannot read '" + fileName + "': " + ec.message());

        // The copy stays while the offices may load it again, until the presentation quits.
        NamingThePresentation(given_, [&] {
            pdfs_ = offices.Export(input, outFolder);
            count_ = pdfs_->SlideCount();
        });
    } catch (...) {
        Quit();
        throw;
    }
}

Presentation::~Presentation() {
    Quit();
}

void Presentation::ExportSlide(int index, const std::string& fileName, PictureSize size) {
    if (!pdfs_)
        throw PresentationError("The presentation '" + given_ + "' has quit");
    if (index < 1 || index > count_) {
        throw PresentationError("The presentation '" + given_ + "' has no slide " +
                                std::to_string(index) + " (1 to " + std::to_string(count_) + ")");
    }
    if (fileName.empty())
        throw pictures::PictureError("Slide.Export: no file name");
    const int width = size.width;
    const int height = size.height;
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        throw pictures::PictureError("Slide.Export: the picture size " + std::to_string(width) +
                                     " x " + std::to_string(height) + " is out of range");
    }
    NamingThePresentation(given_, [&] {
        // The pictures of the deck's slides at this size are made ahead, side by side.
        if (!pictures_ || !pictures_->Draws(width, height)) {
            pictures_.reset();
            pictures_ = std::make_unique<SlidePictures>(
                pdfs_, width, height, SlidePictures::WorkersFor(count_, pdfs_->Writers()));
        }
        pictures::WritePicture(fileName, pictures_->Take(index));
    });
}

KeptPages::~KeptPages() {
    RemoveFolder(folder_);
}

std::shared_ptr<KeptPages> Presentation::KeepPages() {
    if (!pdfs_)
        throw PresentationError("The presentation '" + given_ + "' has quit");
    std::vector<PdfPage> pages;
    NamingThePresentation(given_, [&] {
        for (int i = 1; i <= count_; ++i)
            pages.push_back(pdfs_->Page(i));
    });
    double width = 0;
    double height = 0;
    if (!pages.empty())
        pictures::PageRenderer(pages.front().pdf).PageSize(pages.front().page, width, height);
    auto kept = std::make_shared<KeptPages>(folder_, std::move(pages), width, height);
    folder_.clear();  // the kept pages remove it
    return kept;
}

std::string Presentation::Title(int index) const {
    return pdfs_ ? pdfs_->Title(index) : std::string();
}

SlideWords Presentation::Words(int index) const {
    return pdfs_ ? pdfs_->Words(index) : SlideWords{};
}

void Presentation::Quit() noexcept {
    pictures_.reset();  // no worker reads the PDFs any more
    pdfs_.reset();      // the offices stop writing them
    if (!folder_.empty()) {
        RemoveFolder(folder_);
        folder_.clear();
    }
}

}  // namespace tevrano::office
