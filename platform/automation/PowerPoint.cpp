/*
 * Answers a part of PowerPoint's object model by having an office turn the presentation into a PDF
 * and drawing that PDF's pages as pictures. Open runs the conversion and yields a Deck; the
 * presentation, its slide list and each slide are thin objects, made anew at each access, that
 * share this Deck. They also share one Session, which owns the temporary folder and knows the
 * active presentation. Slide.Export draws from the Deck, creating its pictures on first use. After
 * Quit the Session refuses further opening and exporting, even through objects the caller still
 * holds.
 */
#include "platform/automation/PowerPoint.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/Process.h"
#include "platform/automation/JpegWriter.h"
#include "platform/automation/Office.h"
#include "platform/automation/PageRenderer.h"
#include "platform/automation/SlidePictures.h"
#include "support/FileSystem.h"
#include "support/TempFolder.h"
#include "support/Text.h"

namespace tevrano::platform {
namespace fs = std::filesystem;
using automation::Arguments;
using automation::AutomationError;
using automation::Object;
using automation::ObjectPtr;
using automation::Value;

namespace {

// The path is joined to the current folder but not normalised, so ".." stays in it. An empty name
// yields the current folder itself, which ConvertToPdf then refuses as not a file.
std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return path;
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (ec)
        return path;
    return (cwd / path).string();
}

// A converted presentation: its PDF in the session's folder, open for its page count and
// sizes, and the pictures being made of its pages.
struct Deck {
    std::string fullName;
    std::string pdfPath;
    // Set before ConvertToPdf returns the deck, so Count and the slide objects use it without a
    // null check.
    std::unique_ptr<PageRenderer> pages;
    // Null until the first export, and replaced when an export asks for another size.
    std::unique_ptr<SlidePictures> pictures;
    int Count() const { return pages->PageCount(); }
};

// What the objects of one application share: the office, the temporary folder and the
// active presentation.
struct Session {
    // Session holds no automation object, only the deck, so there is no ownership cycle: it is
    // destroyed, and its folder removed, once the last object sharing it is gone.
    std::shared_ptr<PdfMaker> office;
    std::string tempFolder;
    // Counts attempts that got as far as needing a folder, failed ones included, and is never
    // reduced, so each gets a folder name of its own.
    int opened = 0;
    bool quit = false;
    std::shared_ptr<Deck> active;

    ~Session() { RemoveTemp(); }
    // Runs in the destructor too, hence the error code form, which reports a failed removal
    // without throwing. Clearing the name makes a second call do nothing, as when the destructor
    // follows Quit.
    void RemoveTemp() {
        if (!tempFolder.empty()) {
            std::error_code ec;
            fs::remove_all(tempFolder, ec);
            tempFolder.clear();
        }
    }
    void RequireRunning() const {
        if (quit)
            throw AutomationError("The application has quit");
    }
    // The folder is made at the first use, so an application that opens nothing leaves nothing on
    // disk. The file system error is rethrown as AutomationError, the type that callers of
    // automation objects expect.
    std::string Temp() {
        if (tempFolder.empty()) {
            try {
                tempFolder = MakeTemporaryFolder("tevrano-deck-");
            } catch (const FileSystemError& e) {
                throw AutomationError(e.what());
            }
        }
        return tempFolder;
    }
};

// Yields the extension in lower case with its dot, or empty text when it is not one to five ASCII
// letters or digits. "Talk.PPTX" gives ".pptx"; "a.backup" (six letters), "deck." and the dot file
// ".pptx" give nothing.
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

// Returns a deck whose PDF has been opened, or throws; it leaves session.active to the caller. The
// cheap checks on the file come first, so a wrong name costs neither a folder nor a run of the
// office.
std::shared_ptr<Deck> ConvertToPdf(Session& session, const std::string& fileName) {
    const std::string path = AbsolutePath(fileName);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw AutomationError("Cannot open '" + fileName + "': " + std::strerror(errno));
    // Symbolic links have been followed by now, so a link to a regular file is accepted. A folder
    // or a pipe is not; copying from a pipe could block.
    if (!S_ISREG(st.st_mode))
        throw AutomationError("Cannot open '" + fileName + "': it is not a file");
    if (st.st_size == 0)
        throw AutomationError("Cannot open '" + fileName + "': the file is empty");

    // A separate folder per opening keeps the PDF of an earlier deck in place, since objects for
    // it may still be in use and SlidePictures is given its path.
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
    // opening's folder first and leaves those of other decks alone.
    auto fail = [&](const std::string& why) {
        std::error_code ignored;
        fs::remove_all(work, ignored);
        throw AutomationError(why);
    };
    if (ec)
        fail("Cannot read '" + fileName + "': " + ec.message());

    const std::string pdfPath = outFolder + "/presentation.pdf";
    // Both failures end the opening, but only a refused document is reported as not being a
    // presentation; a lost office says nothing about the file.
    try {
        session.office->MakePdf(input, pdfPath);
    } catch (const DocumentRefused& e) {
        fail("Cannot open '" + fileName + "' as a presentation: " + e.what());
    } catch (const OfficeLost& e) {
        fail("Cannot open '" + fileName + "': " + e.what());
    }

    // The copy is of no use once the PDF is made. Its read-only mode does not prevent this, as
    // deleting needs write access to the folder; whatever remains goes with the session's folder.
    fs::remove_all(inFolder, ec);

    // The outcome is judged by the PDF written.
    struct stat pdf {};
    std::string why;
    if (::stat(pdfPath.c_str(), &pdf) != 0)
        why = "LibreOffice wrote no PDF";
    else if (pdf.st_size == 0)
        why = "LibreOffice wrote an empty PDF";
    auto deck = std::make_shared<Deck>();
    deck->fullName = path;
    deck->pdfPath = pdfPath;
    // Opening the PDF is the last test. Its error is kept in `why` rather than passed on, so that
    // `fail` still removes the folder and names the user's file.
    if (why.empty()) {
        try {
            deck->pages = std::make_unique<PageRenderer>(pdfPath);
        } catch (const AutomationError& e) {
            why = e.what();
        }
    }
    if (!why.empty())
        fail("Cannot open '" + fileName + "' as a presentation: " + why);
    return deck;
}

// One page of a deck, counted from 1; SlidesObject has checked the index. The member functions
// capture `this`, which is sound because an Object cannot be copied and its member table dies with
// it.
class SlideObject : public Object {
  public:
    SlideObject(std::shared_ptr<Session> session, std::shared_ptr<Deck> deck, int index)
        : session_(std::move(session)), deck_(std::move(deck)), index_(index) {
        AddProperty("SlideIndex", [this](const Bound&) { return Value(std::int32_t{index_}); });
        // Only the file name and the filter are required. Left-out sizes arrive as empty values,
        // which Export tells apart from given ones.
        AddMethod("Export", {"FileName", "FilterName", "ScaleWidth", "ScaleHeight"}, 2,
                  [this](const Bound& a) {
                      Export(a[0].ToString(), a[1].ToString(), a[2], a[3]);
                      return Value();
                  });
    }
    std::string ClassName() const override { return "Slide"; }

  private:
    void Export(const std::string& fileName, const std::string& filter, const Value& w,
                const Value& h) {
        session_->RequireRunning();
        if (!SameIgnoringCase(filter, "jpg") && !SameIgnoringCase(filter, "jpeg"))
            throw AutomationError("Slide.Export: the filter '" + filter + "' is not supported");
        if (fileName.empty())
            throw AutomationError("Slide.Export: no file name");
        double pageW = 0;
        double pageH = 0;
        deck_->pages->PageSize(index_, pageW, pageH);
        int width = w.IsEmpty() ? 0 : w.ToInt32();
        int height = h.IsEmpty() ? 0 : h.ToInt32();
        // A size of 0 or none means the page's own size, from points (72 to the inch) to pixels at
        // 96 to the inch: 960 x 540 points give 1280 x 720. Each side is filled in by itself, so a
        // given width of 1920 on that page gives 1920 x 720, not a scaled height.
        if (width == 0)
            width = static_cast<int>(pageW * 96.0 / 72.0 + 0.5);
        if (height == 0)
            height = static_cast<int>(pageH * 96.0 / 72.0 + 0.5);
        // Checked after the defaults are filled in, so it covers sizes taken from the page as
        // well. Negative sizes also end up here, since only 0 is replaced above.
        if (width < 1 || height < 1 || width > 16384 || height > 16384) {
            throw AutomationError("Slide.Export: the picture size " + std::to_string(width) +
                                  " x " + std::to_string(height) + " is out of range");
        }
        // The pictures of the deck's pages at this size are made ahead, side by side.
        if (!deck_->pictures || !deck_->pictures->Draws(width, height)) {
            // The old set is destroyed before the new one is built. Assignment alone would build
            // the new one first, and both would exist for a while.
            deck_->pictures.reset();
            deck_->pictures =
                std::make_unique<SlidePictures>(deck_->pdfPath, deck_->Count(), width, height,
                                                SlidePictures::WorkersFor(deck_->Count()));
        }
        WritePicture(fileName, deck_->pictures->Take(index_));
    }

    std::shared_ptr<Session> session_;
    std::shared_ptr<Deck> deck_;
    int index_;
};

class SlidesObject : public Object {
  public:
    SlidesObject(std::shared_ptr<Session> session, std::shared_ptr<Deck> deck)
        : session_(std::move(session)), deck_(std::move(deck)) {
        AddProperty("Count", [this](const Bound&) {
            session_->RequireRunning();
            return Value(std::int32_t{deck_->Count()});
        });
        // The index goes through ToInt32, so 2.5 means slide 2 and the text "abc" is a type
        // mismatch. The new object shares the deck, so exporting slide after slide at one size
        // reuses the same SlidePictures.
        AddMethod("Item", {"Index"}, 1, [this](const Bound& a) {
            session_->RequireRunning();
            const std::int32_t i = a[0].ToInt32();
            if (i < 1 || i > deck_->Count()) {
                throw AutomationError("Slides.Item: index " + std::to_string(i) +
                                      " is out of range (1 to " + std::to_string(deck_->Count()) +
                                      ")");
            }
            return Value(ObjectPtr(std::make_shared<SlideObject>(session_, deck_, i)));
        });
    }
    std::string ClassName() const override { return "Slides"; }

  private:
    std::shared_ptr<Session> session_;
    std::shared_ptr<Deck> deck_;
};

// Keeps its own hold on the deck, so a later Open changes the active presentation but not what
// this object shows. FullName needs only the stored path and still answers after Quit.
class PresentationObject : public Object {
  public:
    PresentationObject(std::shared_ptr<Session> session, std::shared_ptr<Deck> deck)
        : session_(std::move(session)), deck_(std::move(deck)) {
        AddProperty("Slides", [this](const Bound&) {
            session_->RequireRunning();
            return Value(ObjectPtr(std::make_shared<SlidesObject>(session_, deck_)));
        });
        AddProperty("FullName", [this](const Bound&) { return Value(deck_->fullName); });
    }
    std::string ClassName() const override { return "Presentation"; }

  private:
    std::shared_ptr<Session> session_;
    std::shared_ptr<Deck> deck_;
};

class PresentationsObject : public Object {
  public:
    explicit PresentationsObject(std::shared_ptr<Session> session) : session_(std::move(session)) {
        AddMethod(
            "Open", {"FileName", "ReadOnly", "Untitled", "WithWindow"}, 1, [this](const Bound& a) {
                session_->RequireRunning();
                // The flags are read as PowerPoint reads them; a converted copy is never
                // written back, so they change nothing here.
                for (std::size_t i = 1; i < a.size(); ++i) {
                    // Converted only for the error: a flag that is no number fails here, before
                    // the costly conversion starts. Flags left out are empty and skipped.
                    if (!a[i].IsEmpty())
                        (void)a[i].ToInt32();
                }
                // ConvertToPdf throws before the assignment, so a failed Open leaves the previous
                // presentation active.
                session_->active = ConvertToPdf(*session_, a[0].ToString());
                return Value(
                    ObjectPtr(std::make_shared<PresentationObject>(session_, session_->active)));
            });
        // At most 1, because only the active deck counts; an earlier one may live on through the
        // objects that hold it.
        AddProperty("Count",
                    [this](const Bound&) { return Value(std::int32_t{session_->active ? 1 : 0}); });
    }
    std::string ClassName() const override { return "Presentations"; }

  private:
    std::shared_ptr<Session> session_;
};

// The root object. Its three window flags are merely stored and read back; they have no effect on
// opening or exporting.
class ApplicationObject : public Object {
  public:
    explicit ApplicationObject(std::shared_ptr<Session> session) : session_(std::move(session)) {
        AddFlag("WindowState", windowState_);
        AddFlag("ShowWindowsInTaskbar", showInTaskbar_);
        AddFlag("Visible", visible_);
        AddProperty("Presentations", [this](const Bound&) {
            session_->RequireRunning();
            return Value(ObjectPtr(std::make_shared<PresentationsObject>(session_)));
        });
        AddProperty("ActivePresentation", [this](const Bound&) {
            session_->RequireRunning();
            if (!session_->active)
                throw AutomationError("Application.ActivePresentation: no presentation is open");
            return Value(
                ObjectPtr(std::make_shared<PresentationObject>(session_, session_->active)));
        });
        AddMethod("Quit", {}, 0, [this](const Bound&) {
            // The order matters. The flag goes first so that further work is refused, then the
            // picture workers are stopped, and only then is the folder with the PDF removed. The
            // pictures are reset explicitly because a presentation or slide object may still hold
            // the deck, and letting go of `active` would not destroy them. A second Quit finds
            // nothing left to do.
            session_->quit = true;
            if (session_->active)
                session_->active->pictures.reset();  // no worker reads the PDF any more
            session_->active.reset();
            session_->RemoveTemp();
            return Value();
        });
    }
    std::string ClassName() const override { return "Application"; }

  private:
    // The field must belong to this object, as both functions keep a reference to it for as long
    // as the member table lives. Setting True stores -1, and a value that does not convert throws
    // before the field changes.
    void AddFlag(const char* name, std::int32_t& field) {
        AddProperty(
            name, [&field](const Bound&) { return Value(field); },
            [&field](const Value& v) { field = v.ToInt32(); });
    }
    std::shared_ptr<Session> session_;
    std::int32_t windowState_ = 1;
    std::int32_t showInTaskbar_ = -1;
    std::int32_t visible_ = 0;
};

}  // namespace

ObjectPtr CreatePowerPointApplication() {
    // Looked for at creation, so that a missing office shows up before any presentation is opened.
    if (FindOnPath("soffice").empty()) {
        throw AutomationError(
            "Cannot create object 'powerpoint.application': LibreOffice (soffice) was not found "
            "on PATH");
    }
    // The shared office lives as long as the program; the objects only borrow it.
    return CreatePowerPointApplication(
        std::shared_ptr<PdfMaker>(&SharedOffice(), [](PdfMaker*) {}));
}

// Takes any PdfMaker. Each call starts a session of its own, so two applications may share an
// office but not a temporary folder, an active presentation or a Quit.
ObjectPtr CreatePowerPointApplication(std::shared_ptr<PdfMaker> office) {
    auto session = std::make_shared<Session>();
    session->office = std::move(office);
    return std::make_shared<ApplicationObject>(std::move(session));
}

}  // namespace tevrano::platform
