/*
 * Turns a presentation file into a Deck of PDFs and looks after the folder they live in.
 * ConvertToPdf checks the file, copies it into a numbered folder below the session's temporary one
 * and passes the copy to the session's exporter. Refusals and office failures come out as
 * AutomationError with the name the caller gave. The folder is made on first need and removed by
 * RemoveTemp.
 */
#include "office/PowerPointSession.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "office/AutomationError.h"
#include "office/OfficeErrors.h"
#include "support/FileSystem.h"
#include "support/TempFolder.h"
#include "support/Text.h"

namespace tevrano::platform::powerpoint {
namespace fs = std::filesystem;
using automation::AutomationError;

namespace {

// Gives the extension in lower case with its dot, or nothing unless it is 1 to 5 ASCII letters or
// digits: "Deck.PPTX" gives ".pptx", while ".pptx", "deck." and "a.p-t" give "". Only such plain
// characters reach the copy's name.
std::string ExtensionOf(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > 6)
        return {};
    std::string ext;
    for (std::size_t i = dot + 1; i < name.size(); ++i) {
        const char c = AsciiLower(name[i]);
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return {};
        ext += c;
    }
    return ext.empty() ? ext : "." + ext;
}

}  // namespace

// Runs at Quit and again from the destructor; the cleared name makes the second call do nothing.
// Errors go into `ec`, as a destructor must not throw.
void Session::RemoveTemp() {
    if (!tempFolder.empty()) {
        std::error_code ec;
        fs::remove_all(tempFolder, ec);
        tempFolder.clear();
    }
}

void Session::RequireRunning() const {
    if (quit)
        throw AutomationError("The application has quit");
}

std::string Session::Temp() {
    if (tempFolder.empty()) {
        try {
            tempFolder = MakeTemporaryFolder("tevrano-deck-");
        } catch (const FileSystemError& e) {
            throw AutomationError(e.what());
        }
    }
    return tempFolder;
}

std::shared_ptr<Deck> ConvertToPdf(Session& session, const std::string& fileName) {
    const std::string path = AbsolutePath(fileName);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw AutomationError("Cannot open '" + fileName + "': " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw AutomationError("Cannot open '" + fileName + "': it is not a file");
    if (st.st_size == 0)
        throw AutomationError("Cannot open '" + fileName + "': the file is empty");

    // The number goes up with every attempt, failed ones too, so opening a second presentation
    // does not overwrite the PDFs of a deck still in use.
    const std::string work = session.Temp() + "/open-" + std::to_string(++session.opened);
    const std::string inFolder = work + "/in";
    const std::string outFolder = work + "/pdf";
    std::error_code ec;
    fs::create_directories(inFolder, ec);
    if (!ec)
        fs::create_directories(outFolder, ec);
    if (ec)
        throw AutomationError("Cannot make the folder '" + work + "': " + ec.message());

    // LibreOffice sees a read-only copy under a plain name in our own folder: the user's
    // file name can never read as anything but a name, and the user's file is never touched.
    const std::string input = inFolder + "/presentation" + ExtensionOf(path);
    fs::copy_file(path, input, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::permissions(input, fs::perms::owner_read, ec);
    // Always throws, so the code after a call to it runs only on success. It removes this
    // attempt's folder alone; other decks of the session keep theirs.
    auto fail = [&](const std::string& why) {
        std::error_code ignored;
        fs::remove_all(work, ignored);
        throw AutomationError(why);
    };
    if (ec)
        fail("Cannot read '" + fileName + "': " + ec.message());

    auto deck = std::make_shared<Deck>();
    deck->fullName = path;
    deck->given = fileName;
    try {
        deck->pdfs = session.office->Export(input, outFolder);
        // The count is kept in the deck, so Slides.Count and the range check of Slides.Item need
        // not ask the PDFs again.
        deck->count = deck->pdfs->SlideCount();
    } catch (const DocumentRefused& e) {
        fail("Cannot open '" + fileName + "' as a presentation: " + e.what());
    } catch (const OfficeLost& e) {
        fail("Cannot open '" + fileName + "': " + e.what());
    }
    // The copy stays while the offices may load it again, until the session ends.
    return deck;
}

}  // namespace tevrano::platform::powerpoint
