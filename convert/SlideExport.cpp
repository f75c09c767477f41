/*
 * Exports a presentation as numbered pictures and, where the caller passes somewhere to put them,
 * collects titles, words and page PDFs. The presentation is opened and counted first, then old
 * pictures are cleared, then slides are drawn in order. Words and pages are read after the last
 * picture and before the presentation quits. Titles from both passes go through the same clean-up,
 * so chapters and page agree.
 */
#include "convert/SlideExport.h"

#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "convert/ConversionStop.h"

namespace tevrano::convert {
namespace {

// "1.jpg", "12.jpg": the name of a slide's picture (no sign, no leading zeros).
bool IsSlidePictureName(const std::string& name) {
    // The size test comes first: it keeps size() - 4 from wrapping below zero. "1.jpg" is the
    // shortest name accepted; "0.jpg" and "01.jpg" are not.
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".jpg") != 0 || name[0] == '0')
        return false;
    for (std::size_t i = 0; i + 4 < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
    }
    return true;
}

// Removes the slide pictures of earlier conversions from `scriptDir`; everything else there
// (the interpreter kit, the script, folders, other names) stays.
void RemoveSlidePictures(const std::string& scriptDir) {
    namespace fs = std::filesystem;
    // Paths are collected first and removed later, because a directory iterator need not cope with
    // entries vanishing under it.
    std::vector<fs::path> earlier;
    std::error_code ec;
    fs::directory_iterator it(scriptDir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // A separate error code, so that one entry whose type cannot be read does not end the
        // walk. The link itself is examined, not its target.
        std::error_code kind;
        if (IsSlidePictureName(it->path().filename().string()) &&
            it->symlink_status(kind).type() != fs::file_type::directory)
            earlier.push_back(it->path());
    }
    // A folder that does not exist has no pictures to remove; any other error ends the export.
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw std::runtime_error("Cannot read the folder '" + scriptDir + "': " + ec.message());
    for (const fs::path& picture : earlier) {
        fs::remove(picture, ec);
        if (ec) {
            throw std::runtime_error("Cannot remove the earlier picture '" + picture.string() +
                                     "': " + ec.message());
        }
    }
}

}  // namespace

// Works on bytes but counts characters. Runs of blanks and control bytes shrink to one space,
// written only when another character follows, so none is left at either end.
std::string SlideTitle(const std::string& officeTitle, int number) {
    constexpr std::size_t kLongest = 100;  // characters
    std::string title;
    std::size_t characters = 0;
    bool blank = false;
    for (std::size_t i = 0; i < officeTitle.size(); ++i) {
        const auto c = static_cast<unsigned char>(officeTitle[i]);
        if (c <= ' ') {
            blank = !title.empty();
            continue;
        }
        // A character starts at any byte but a UTF-8 continuation byte.
        if ((c & 0xC0) != 0x80) {
            // A pending space counts as well: with 99 characters and a blank waiting, the space
            // and the next letter would make 101, so the title ends here.
            if (characters + (blank ? 1 : 0) >= kLongest) {
                title += "\xE2\x80\xA6";
                return title;
            }
            if (blank) {
                title += ' ';
                ++characters;
            }
            blank = false;
            ++characters;
        }
        // Continuation bytes come straight here uncounted and stay with their lead byte.
        title += officeTitle[i];
    }
    return title.empty() ? "Slide " + std::to_string(number) : title;
}

std::int16_t ExportSlides(office::DeckExporter& offices, const std::string& presentationPath,
                          const std::string& scriptDir, std::int16_t width, std::int16_t height,
                          const std::function<void(const ConversionProgress&)>& progress,
                          std::vector<std::string>* titles, std::stop_token stop,
                          std::vector<office::SlideWords>* words,
                          std::shared_ptr<office::KeptPages>* pages) {
    auto say = [&](const ConversionProgress& where) {
        if (progress)
            progress(where);
    };
    say({ConversionPhase::Opening, 0, 0, "Opening " + presentationPath + " with LibreOffice"});
    office::Presentation presentation(offices, presentationPath);
    // Checked before the cast below, which would otherwise change a larger count silently.
    if (presentation.SlideCount() > std::numeric_limits<std::int16_t>::max())
        throw std::overflow_error("Overflow");  // the count is a 16-bit number
    const auto count = static_cast<std::int16_t>(presentation.SlideCount());
    RemoveSlidePictures(scriptDir);
    // An int counter can pass a count of 32767 and end the loop; a 16-bit one could not.
    for (int i = 1; i <= count; ++i) {
        if (stop.stop_requested())
            throw ConversionStopped();
        say({ConversionPhase::Exporting, i, count,
             "Exporting slide " + std::to_string(i) + " of " + std::to_string(count)});
        presentation.ExportSlide(i, scriptDir + "/" + std::to_string(i) + ".jpg", {width, height});
        if (titles)
            titles->push_back(SlideTitle(presentation.Title(i), i));
    }
    // The words once every picture is made: the offices read them while the pictures are
    // drawn, and the pictures do not wait for them.
    for (int i = 1; words && i <= count; ++i) {
        // A stop still counts in this pass, although every picture is already made.
        if (stop.stop_requested())
            throw ConversionStopped();
        office::SlideWords said = presentation.Words(i);
        said.title = SlideTitle(said.title, i);
        words->push_back(std::move(said));
    }
    // Taken before Quit, while the presentation is still open.
    if (pages)
        *pages = presentation.KeepPages();
    presentation.Quit();
    return count;
}

}  // namespace tevrano::convert
