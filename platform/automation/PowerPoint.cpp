#include "platform/automation/PowerPoint.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Process.h"
#include "platform/automation/PictureFit.h"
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

std::atomic<long long> officeTimeLimitMs{5 * 60 * 1000};

// A document URL for a local path, as LibreOffice's -env: options take it.
std::string FileUrl(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// LibreOffice cannot write a converted document into a folder whose real path holds ";" (it
// answers "no export filter" or "Please verify input parameters", through links too), so a
// temporary root with one gives way to /tmp.
std::string TempRoot() {
    const std::string root = TemporaryFolderRoot();
    std::error_code ec;
    const std::string real = fs::canonical(root, ec).string();
    const bool usable = root.find(';') == std::string::npos && real.find(';') == std::string::npos;
    return usable ? root : "/tmp";
}

// The last line of LibreOffice's output that tells something (its Java warning does not).
std::string LastOfficeLine(const std::string& logFile) {
    std::ifstream in(logFile);
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line.find("javaldx") != std::string::npos)
            continue;
        last = line;
    }
    return last;
}

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return path;
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (ec)
        return path;
    return (cwd / path).string();
}

// Keeps poppler's own complaints about damaged PDFs off the terminal.
void QuietPoppler() {
    static const bool done = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)done;
}

// A converted presentation: its PDF, held in memory.
struct Deck {
    std::string fullName;
    std::unique_ptr<poppler::document> pdf;
};

// What the objects of one application share: the office program, the temporary folder and
// the active presentation.
struct Session {
    std::string soffice;
    std::string tempFolder;
    int opened = 0;
    bool quit = false;
    std::shared_ptr<Deck> active;

    ~Session() { RemoveTemp(); }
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
    std::string Temp() {
        if (tempFolder.empty()) {
            std::string pattern = TempRoot() + "/tevrano-office-XXXXXX";
            std::vector<char> buf(pattern.begin(), pattern.end());
            buf.push_back('\0');
            if (::mkdtemp(buf.data()) == nullptr) {
                throw AutomationError("Cannot make a temporary folder in '" + TempRoot() +
                                      "': " + std::strerror(errno));
            }
            tempFolder = buf.data();
        }
        return tempFolder;
    }
};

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

std::shared_ptr<Deck> ConvertToPdf(Session& session, const std::string& fileName) {
    const std::string path = AbsolutePath(fileName);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw AutomationError("Cannot open '" + fileName + "': " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw AutomationError("Cannot open '" + fileName + "': it is not a file");
    if (st.st_size == 0)
        throw AutomationError("Cannot open '" + fileName + "': the file is empty");

    const std::string work = session.Temp() + "/open-" + std::to_string(++session.opened);
    const std::string inFolder = work + "/in";
    const std::string outFolder = work + "/pdf";
    std::error_code ec;
    fs::create_directories(inFolder, ec);
    if (!ec)
        fs::create_directories(outFolder, ec);
    if (ec)
        throw AutomationError("Cannot make the folder '" + work + "': " + ec.message());

    // LibreOffice sees a copy under a plain name in our own folder: the user's file name can
    // never read as an option, and its lock file and output land in our folder.
    const std::string input = inFolder + "/presentation" + ExtensionOf(path);
    fs::copy_file(path, input, fs::copy_options::overwrite_existing, ec);
    if (ec)
        throw AutomationError("Cannot read '" + fileName + "': " + ec.message());

    const std::string log = work + "/soffice.log";
    const std::vector<std::string> args = {
        session.soffice,
        "-env:UserInstallation=" + FileUrl(session.Temp() + "/profile"),
        "--headless",
        "--invisible",
        "--nologo",
        "--nodefault",
        "--norestore",
        "--nolockcheck",
        "--convert-to",
        "pdf:impress_pdf_Export:{\"ExportHiddenSlides\":{\"type\":\"boolean\",\"value\":\"true\"}}",
        "--outdir",
        outFolder,
        input,
    };
    ProcessOptions options;
    options.workingFolder = work;
    options.outputFile = log;
    options.timeLimit = OfficeTimeLimit();
    ProcessResult result;
    try {
        result = RunProcess(session.soffice, args, options);
    } catch (const ProcessError& e) {
        throw AutomationError(e.what());
    }
    if (result.timedOut) {
        const auto ms = OfficeTimeLimit().count();
        const std::string limit =
            ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
        throw AutomationError("LibreOffice did not finish opening '" + fileName + "' within " +
                              limit + " and was stopped");
    }

    const std::string pdfPath = outFolder + "/presentation.pdf";
    std::string why;
    auto deck = std::make_shared<Deck>();
    deck->fullName = path;
    std::ifstream pdfIn(pdfPath, std::ios::binary);
    if (pdfIn) {
        std::vector<char> bytes((std::istreambuf_iterator<char>(pdfIn)),
                                std::istreambuf_iterator<char>());
        if (!bytes.empty()) {
            QuietPoppler();
            poppler::byte_array data(bytes.begin(), bytes.end());
            deck->pdf.reset(poppler::document::load_from_data(&data));
            if (!deck->pdf || deck->pdf->is_locked()) {
                deck->pdf.reset();
                why = "the PDF that LibreOffice wrote cannot be read";
            }
        } else {
            why = "LibreOffice wrote an empty PDF";
        }
    }
    if (!deck->pdf && why.empty()) {
        const std::string said = LastOfficeLine(log);
        why = said.empty() ? "LibreOffice wrote no PDF (" + DescribeResult(result) + ")"
                           : "LibreOffice: " + said;
    }
    fs::remove_all(work, ec);
    if (!deck->pdf)
        throw AutomationError("Cannot open '" + fileName + "' as a presentation: " + why);
    return deck;
}

class SlideObject : public Object {
  public:
    SlideObject(std::shared_ptr<Session> session, std::shared_ptr<Deck> deck, int index)
        : session_(std::move(session)), deck_(std::move(deck)), index_(index) {
        AddProperty("SlideIndex", [this](const Bound&) { return Value(std::int32_t{index_}); });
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
        std::unique_ptr<poppler::page> page(deck_->pdf->create_page(index_ - 1));
        if (!page)
            throw AutomationError("Slide.Export: slide " + std::to_string(index_) +
                                  " cannot be read");
        poppler::rectf box = page->page_rect(poppler::crop_box);
        double pageW = box.width();
        double pageH = box.height();
        const auto orientation = page->orientation();
        if (orientation == poppler::page::landscape || orientation == poppler::page::seascape)
            std::swap(pageW, pageH);
        if (pageW <= 0 || pageH <= 0)
            throw AutomationError("Slide.Export: slide " + std::to_string(index_) + " has no size");
        int width = w.IsEmpty() ? 0 : w.ToInt32();
        int height = h.IsEmpty() ? 0 : h.ToInt32();
        if (width == 0)
            width = static_cast<int>(pageW * 96.0 / 72.0 + 0.5);
        if (height == 0)
            height = static_cast<int>(pageH * 96.0 / 72.0 + 0.5);
        if (width < 1 || height < 1 || width > 16384 || height > 16384) {
            throw AutomationError("Slide.Export: the picture size " + std::to_string(width) +
                                  " x " + std::to_string(height) + " is out of range");
        }

        // A slide of other proportions than the picture keeps its own, centred on the stage
        // colour; one of the same proportions fills the picture.
        const PixelRect fit = FitRectangle(pageW, pageH, width, height);
        poppler::page_renderer renderer;
        renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_hinting, false);
        renderer.set_paper_color(0xffffffff);
        renderer.set_image_format(poppler::image::format_argb32);
        poppler::image img =
            renderer.render_page(page.get(), fit.width * 72.0 / pageW, fit.height * 72.0 / pageH, 0,
                                 0, fit.width, fit.height);
        if (!img.is_valid() || img.width() != fit.width || img.height() != fit.height)
            throw AutomationError("Slide.Export: slide " + std::to_string(index_) +
                                  " cannot be drawn");

        const std::size_t rgbStride = static_cast<std::size_t>(width) * 3;
        std::vector<unsigned char> rgb(rgbStride * height);
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i + 0] = static_cast<unsigned char>(kStageColour >> 16);
            rgb[i + 1] = static_cast<unsigned char>(kStageColour >> 8);
            rgb[i + 2] = static_cast<unsigned char>(kStageColour);
        }
        const char* data = img.const_data();
        const int stride = img.bytes_per_row();
        for (int y = 0; y < fit.height; ++y) {
            const auto* row =
                reinterpret_cast<const unsigned char*>(data + static_cast<std::size_t>(y) * stride);
            unsigned char* out = rgb.data() + (fit.y + static_cast<std::size_t>(y)) * rgbStride +
                                 static_cast<std::size_t>(fit.x) * 3;
            for (int x = 0; x < fit.width; ++x) {
                std::uint32_t px;
                std::memcpy(&px, row + x * 4, 4);
                out[x * 3 + 0] = static_cast<unsigned char>(px >> 16);
                out[x * 3 + 1] = static_cast<unsigned char>(px >> 8);
                out[x * 3 + 2] = static_cast<unsigned char>(px);
            }
        }
        WriteJpeg(fileName, rgb.data(), width, height, rgbStride);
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
            return Value(std::int32_t{deck_->pdf->pages()});
        });
        AddMethod("Item", {"Index"}, 1, [this](const Bound& a) {
            session_->RequireRunning();
            const std::int32_t i = a[0].ToInt32();
            if (i < 1 || i > deck_->pdf->pages()) {
                throw AutomationError("Slides.Item: index " + std::to_string(i) +
                                      " is out of range (1 to " +
                                      std::to_string(deck_->pdf->pages()) + ")");
            }
            return Value(ObjectPtr(std::make_shared<SlideObject>(session_, deck_, i)));
        });
    }
    std::string ClassName() const override { return "Slides"; }

  private:
    std::shared_ptr<Session> session_;
    std::shared_ptr<Deck> deck_;
};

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
                    if (!a[i].IsEmpty())
                        (void)a[i].ToInt32();
                }
                session_->active = ConvertToPdf(*session_, a[0].ToString());
                return Value(
                    ObjectPtr(std::make_shared<PresentationObject>(session_, session_->active)));
            });
        AddProperty("Count",
                    [this](const Bound&) { return Value(std::int32_t{session_->active ? 1 : 0}); });
    }
    std::string ClassName() const override { return "Presentations"; }

  private:
    std::shared_ptr<Session> session_;
};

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
            session_->quit = true;
            session_->active.reset();
            session_->RemoveTemp();
            return Value();
        });
    }
    std::string ClassName() const override { return "Application"; }

  private:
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

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->text);
    std::longjmp(err->jump, 1);
}

// Compresses into `file`; an error text on failure, empty on success. Kept apart from C++
// objects with destructors because of the long jump.
std::string Compress(std::FILE* file, const unsigned char* rgb, int width, int height,
                     std::size_t stride, int quality) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.text[0] = '\0';
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return err.text[0] ? err.text : "the picture cannot be compressed";
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Full-resolution colour keeps the edges of coloured text sharp.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return {};
}

}  // namespace

void WriteJpeg(const std::string& path, const unsigned char* rgb, int width, int height,
               std::size_t stride, int quality) {
    std::string pattern = path + ".part-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw AutomationError("Cannot write the picture '" + path + "': " + std::strerror(errno));
    const std::string partial = name.data();
    (void)::fchmod(fd, 0644);
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int e = errno;
        ::close(fd);
        ::unlink(partial.c_str());
        throw AutomationError("Cannot write the picture '" + path + "': " + std::strerror(e));
    }
    std::string failure = Compress(file, rgb, width, height, stride, quality);
    if (std::fflush(file) != 0 && failure.empty())
        failure = std::strerror(errno);
    if (std::fclose(file) != 0 && failure.empty())
        failure = std::strerror(errno);
    if (failure.empty() && ::rename(partial.c_str(), path.c_str()) != 0)
        failure = std::strerror(errno);
    if (!failure.empty()) {
        ::unlink(partial.c_str());
        throw AutomationError("Cannot write the picture '" + path + "': " + failure);
    }
}

void SetOfficeTimeLimit(std::chrono::milliseconds limit) {
    officeTimeLimitMs.store(limit.count());
}

std::chrono::milliseconds OfficeTimeLimit() {
    return std::chrono::milliseconds(officeTimeLimitMs.load());
}

ObjectPtr CreatePowerPointApplication() {
    auto session = std::make_shared<Session>();
    session->soffice = FindOnPath("soffice");
    if (session->soffice.empty()) {
        throw AutomationError(
            "Cannot create object 'powerpoint.application': LibreOffice (soffice) was not found "
            "on PATH");
    }
    return std::make_shared<ApplicationObject>(std::move(session));
}

}  // namespace tevrano::platform
