// What the tests of the office share: fresh folders, the processes that mention a path, the
// fixtures' presentations and flat ones made for a test, and the fixtures of one office and
// of a pool, which leave no office behind.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/TestProcess.h"
#include "convert/SlideExport.h"
#include "office/DeckExport.h"
#include "office/Office.h"
#include "office/OfficeTimeLimit.h"
#include "pictures/PageRenderer.h"
#include "support/Text.h"

namespace tevrano::officetest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using office::Office;

// A fresh folder, removed with everything in it.
class Folder {
  public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "tevrano-office-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Write(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

inline std::string Fixture(const std::string& name) {
    return std::string(TEVRANO_FIXTURES) + "/" + name;
}

// The arguments of a running process, or none when it is gone (or a zombie).
inline std::vector<std::string> Arguments(pid_t pid) {
    const std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (stat.empty() || close == std::string::npos || stat.substr(close + 2, 1) == "Z")
        return {};
    std::vector<std::string> args;
    std::istringstream in(Read("/proc/" + std::to_string(pid) + "/cmdline"));
    for (std::string a; std::getline(in, a, '\0');)
        args.push_back(a);
    return args;
}

inline bool Alive(pid_t pid) {
    return pid > 0 && !Arguments(pid).empty();
}

// Running processes whose command line mentions `text`.
inline std::vector<pid_t> ProcessesMentioning(const std::string& text) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(name);
        for (const std::string& a : Arguments(pid)) {
            if (a.find(text) != std::string::npos) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

inline bool GoneWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Alive(pid) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    return !Alive(pid);
}

inline std::string PipeNameOf(pid_t pid) {
    return test::OfficePipeNameOf(Arguments(pid));
}

// A flat presentation of `count` slides, each saying its number.
inline void WriteFlatDeck(const std::string& path, int count) {
    std::string slides;
    for (int i = 1; i <= count; ++i) {
        slides += "<draw:page draw:name=\"s" + std::to_string(i) +
                  "\" draw:master-page-name=\"Default\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" "
                  "svg:width=\"20cm\" svg:height=\"3cm\"><draw:text-box><text:p>Slide " +
                  std::to_string(i) + "</text:p></draw:text-box></draw:frame></draw:page>";
    }
    Write(path,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
          "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
          "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\" "
          "office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
          "<office:master-styles><style:master-page style:name=\"Default\"/></office:master-styles>"
          "<office:body><office:presentation>" +
              slides + "</office:presentation></office:body></office:document>\n");
}

inline int Pages(const std::string& pdf) {
    return pictures::PageRenderer(pdf).PageCount();
}

// A flat OpenDocument presentation (one XML file, which LibreOffice opens as it opens an .odp)
// whose slides hold the shapes in `pages`, one markup a slide; text spans may take the styles
// "symbol", "wingdings" and "webdings", whose fonts they are.
inline std::string FlatPresentation(const std::vector<std::string>& pages) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
        "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
        "<office:font-face-decls>";
    for (const char* font : {"Symbol", "Wingdings", "Webdings"}) {
        xml += "<style:font-face style:name=\"" + std::string(font) + "\" svg:font-family=\"" +
               font + "\" style:font-charset=\"x-symbol\"/>";
    }
    xml += "</office:font-face-decls><office:automatic-styles>";
    for (const char* font : {"Symbol", "Wingdings", "Webdings"}) {
        xml += "<style:style style:name=\"" + support::AsciiLower(font) +
               "\" style:family=\"text\"><style:text-properties style:font-name=\"" + font +
               "\"/></style:style>";
    }
    xml +=
        "</office:automatic-styles><office:master-styles><style:master-page "
        "style:name=\"Default\"/></office:master-styles><office:body><office:presentation>";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        xml += "<draw:page draw:name=\"s" + std::to_string(i + 1) +
               "\" draw:master-page-name=\"Default\">" + pages[i] + "</draw:page>";
    }
    return xml + "</office:presentation></office:body></office:document>\n";
}

// A frame of a slide holding the paragraphs `paragraphs` (markup), of the presentation class
// `kind` ("title", "outline"), or a plain text box when `kind` is empty.
inline std::string TextFrame(const std::string& kind, const std::string& paragraphs, int y = 2) {
    // The office takes a frame with a class and a presentation style for a placeholder.
    return "<draw:frame " +
           (kind.empty() ? ""
                         : "presentation:style-name=\"pr\" draw:layer=\"layout\" "
                           "presentation:class=\"" +
                               kind + "\" ") +
           "svg:x=\"2cm\" svg:y=\"" + std::to_string(y) +
           "cm\" svg:width=\"20cm\" svg:height=\"3cm\"><draw:text-box>" + paragraphs +
           "</draw:text-box></draw:frame>";
}

class OfficeTest : public ::testing::Test {
  protected:
    Folder tmp;  // the office's private folder goes here
    Folder work;
    std::string oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    std::chrono::milliseconds oldLimit = office::OfficeTimeLimit();

    void SetUp() override { ::setenv("TMPDIR", tmp.path().c_str(), 1); }
    void TearDown() override {
        office::SetOfficeTimeLimit(oldLimit);
        if (oldTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", oldTmp.c_str(), 1);
        EXPECT_EQ(ProcessesMentioning(tmp.path()), std::vector<pid_t>{}) << "an office is left";
    }
    // A private copy of a fixture, as an opened presentation hands it over.
    std::string Copy(const std::string& fixture) {
        const std::string copy = work / fixture;
        fs::copy_file(Fixture(fixture), copy);
        return copy;
    }
    // Runs `job` while MakePdf works on `presentation`, once `due` holds (it is asked every
    // 5 ms); returns what MakePdf threw, or empty text.
    std::string MakePdfWhile(Office& office, const std::string& presentation,
                             const std::function<bool()>& due, const std::function<void()>& job) {
        std::atomic<bool> done{false};
        std::thread side([&] {
            while (!done && !due())
                std::this_thread::sleep_for(5ms);
            if (!done)
                job();
        });
        std::string failure;
        try {
            office.MakePdf(presentation, work / "out.pdf");
        } catch (const std::exception& e) {
            failure = e.what();
        }
        done = true;
        side.join();
        return failure;
    }
    std::string MakePdfWhile(Office& office, const std::string& presentation,
                             std::chrono::milliseconds after, const std::function<void()>& job) {
        const auto at = std::chrono::steady_clock::now() + after;
        return MakePdfWhile(
            office, presentation, [at] { return std::chrono::steady_clock::now() >= at; }, job);
    }
};

// The pool: several offices, a long deck written in ranges by those that nobody uses at the
// time, and the faults of one office or all of them while they write.
class OfficePoolTest : public OfficeTest {
  protected:
    // Exports every slide of `deck` into `folder` ("1.jpg", ...) through `exporter`; returns
    // the slides in the order the export reported them, or throws what the export threw. With
    // `titles`, the slides' titles go there.
    std::vector<int> ExportWith(std::shared_ptr<office::DeckExporter> exporter,
                                const std::string& deck, const std::string& folder,
                                std::vector<std::string>* titles = nullptr) {
        fs::create_directories(folder);
        std::vector<int> reported;
        convert::ExportSlides(
            *exporter, deck, folder, 720, 540,
            [&](const convert::ConversionProgress& p) {
                if (p.phase == convert::ConversionPhase::Exporting)
                    reported.push_back(p.slide);
            },
            titles);
        return reported;
    }
    // The pictures as one office alone makes them of `deck`.
    std::vector<std::string> OneOfficesPictures(const std::string& deck) {
        auto office = std::make_shared<Office>();
        const std::string folder = work / "one-office";
        const std::size_t count =
            ExportWith(office::WholeDeckExporter(office), deck, folder).size();
        office->End();
        return Pictures(folder, count);
    }
    static std::vector<std::string> Pictures(const std::string& folder, std::size_t count) {
        std::vector<std::string> pictures;
        for (std::size_t i = 1; i <= count; ++i)
            pictures.push_back(Read(folder + "/" + std::to_string(i) + ".jpg"));
        return pictures;
    }
    static std::vector<int> UpTo(int count) {
        std::vector<int> all;
        for (int i = 1; i <= count; ++i)
            all.push_back(i);
        return all;
    }
};

}  // namespace tevrano::officetest
