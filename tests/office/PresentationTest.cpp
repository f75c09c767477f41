// An opened presentation's typed steps and the slide export over a stand-in office that
// records what it was given and writes a prepared PDF (or none, or a damaged one, or fails
// as an office fails). The real LibreOffice behind it is tested in OfficeTest.cpp and beside it.
#include "office/Presentation.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>

#include "../convert/TestUtil.h"
#include "../pictures/JpegDecode.h"
#include "convert/SlideExport.h"
#include "office/DeckPdfs.h"
#include "office/SlidePictures.h"
#include "pictures/JpegWriter.h"
#include "pictures/PageRenderer.h"
#include "pictures/PictureError.h"
#include "platform/Capacity.h"

namespace tevrano::convert {
namespace {

using test::Exists;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

// What an office gives for a presentation.
enum class Answer { Pdf, NoPdf, EmptyPdf, Garbage, Refused, TimedOut, Lost };

class StandInOffice : public office::PdfMaker {
  public:
    Answer answer = Answer::Pdf;
    std::string pdf;  // written for Answer::Pdf
    // What it was given.
    std::vector<std::string> presentations;
    std::string bytes;
    unsigned mode = 0;

    void MakePdf(const std::string& presentation, const std::string& out) override {
        presentations.push_back(presentation);
        bytes = ReadFile(presentation);
        mode = test::ModeOf(presentation);
        switch (answer) {
            case Answer::Pdf:
                WriteFile(out, pdf);
                break;
            case Answer::NoPdf:
                break;
            case Answer::EmptyPdf:
                WriteFile(out, "");
                break;
            case Answer::Garbage:
                WriteFile(out, "not a pdf");
                break;
            case Answer::Refused:
                throw office::DocumentRefused("it is protected by a password");
            case Answer::TimedOut:
                throw office::OfficeTimedOut("LibreOffice did not finish within 1 second");
            case Answer::Lost:
                throw office::OfficeLost("LibreOffice ended (signal 9)");
        }
    }
};

// Page 1: 720 x 540 points, white with a red top-left quarter. Page 2: 1000 x 500 points, all
// blue, twice as wide as high: it keeps its proportions inside the 4:3 picture.
std::string TwoPagePdf() {
    return test::MakePdf(
        {{720, 540, "1 0 0 rg 0 270 360 270 re f"}, {1000, 500, "0 0 1 rg 0 0 1000 500 re f"}});
}

// `count` pages, each a band of its own colour at its own height, so that pictures of
// different pages differ.
std::vector<test::PdfPage> ManyPages(int count) {
    std::vector<test::PdfPage> pages;
    for (int i = 0; i < count; ++i) {
        const double shade = (i % 5) / 4.0;
        pages.push_back({720, 540,
                         std::to_string(shade) + " 0.2 " + std::to_string(1 - shade) + " rg 0 " +
                             std::to_string(20 * i) + " 720 60 re f"});
    }
    return pages;
}
std::string ManyPagePdf(int count) {
    return test::MakePdf(ManyPages(count));
}

class PresentationExport : public ::testing::Test {
  protected:
    TempDir work;
    TempDir tmp;  // the objects' private folders go here and must not outlive the export
    ScopedEnv tmpdir{"TMPDIR", tmp.path()};
    std::shared_ptr<StandInOffice> office = std::make_shared<StandInOffice>();
    std::string scriptDir = work / "php";
    std::string deck = work / "-my deck \"v2\" ünï.ppt";
    std::shared_ptr<office::DeckExporter> offices = office::WholeDeckExporter(office);

    void SetUp() override {
        office->pdf = TwoPagePdf();
        WriteFile(deck, "presentation bytes");
        std::filesystem::create_directories(scriptDir);
    }
    bool TempIsEmpty() const { return std::filesystem::is_empty(tmp.path()); }
    // What the export threw: its kind and its description.
    std::string ExportFailure() {
        try {
            ExportSlides(*offices, deck, scriptDir, 720, 540);
        } catch (const office::PresentationError& e) {
            return std::string("file: ") + e.what();
        } catch (const office::DocumentRefused& e) {
            return std::string("refused: ") + e.what();
        } catch (const office::OfficeTimedOut& e) {
            return std::string("timed out: ") + e.what();
        } catch (const office::OfficeLost& e) {
            return std::string("lost: ") + e.what();
        } catch (const std::exception& e) {
            return std::string("other: ") + e.what();
        }
        return "no failure";
    }
};

TEST_F(PresentationExport, ExportsEverySlideAsAnExactBaselineJpeg) {
    std::vector<std::string> said;
    const std::int16_t count =
        ExportSlides(*offices, deck, scriptDir, 720, 540, [&](const ConversionProgress& p) {
            said.push_back(std::to_string(static_cast<int>(p.phase)) + " " +
                           std::to_string(p.slide) + "/" + std::to_string(p.slideCount));
        });
    EXPECT_EQ(count, 2);
    for (const char* name : {"1.jpg", "2.jpg"}) {
        const test::JpegFacts facts = test::InspectJpeg(ReadFile(scriptDir + "/" + name));
        EXPECT_TRUE(facts.baseline) << name;
        EXPECT_EQ(facts.width, 720) << name;
        EXPECT_EQ(facts.height, 540) << name;
        EXPECT_EQ(facts.components, 3) << name;
    }
    const test::RgbImage one = test::DecodeJpeg(scriptDir + "/1.jpg");
    ASSERT_EQ(one.width, 720);
    EXPECT_TRUE(test::Near(one.At(100, 100), {255, 0, 0}));
    EXPECT_TRUE(test::Near(one.At(350, 260), {255, 0, 0}));
    EXPECT_TRUE(test::Near(one.At(370, 280), {255, 255, 255}));
    EXPECT_TRUE(test::Near(one.At(600, 100), {255, 255, 255}));
    EXPECT_TRUE(test::Near(one.At(100, 450), {255, 255, 255}));
    const test::RgbImage two = test::DecodeJpeg(scriptDir + "/2.jpg");
    ASSERT_EQ(two.width, 720);
    // 720 x 360 pixels of slide from row 90 on, stage colour above and below.
    for (auto [x, y] : {std::pair{0, 95}, {719, 95}, {0, 444}, {719, 444}, {360, 270}})
        EXPECT_TRUE(test::Near(two.At(x, y), {0, 0, 255})) << x << "," << y;
    for (auto [x, y] : {std::pair{0, 0}, {719, 0}, {360, 85}, {0, 539}, {719, 539}, {360, 455}})
        EXPECT_TRUE(test::Near(two.At(x, y), {0x33, 0x33, 0x33})) << x << "," << y;
    EXPECT_FALSE(Exists(scriptDir + "/3.jpg"));
    // Opening, then each slide in turn.
    const auto opening = std::to_string(static_cast<int>(ConversionPhase::Opening));
    const auto exporting = std::to_string(static_cast<int>(ConversionPhase::Exporting));
    EXPECT_EQ(said,
              (std::vector<std::string>{opening + " 0/0", exporting + " 1/2", exporting + " 2/2"}));
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(PresentationExport, EverySlideIsTitledByItsPageInThePdfsOutlineOrSlideN) {
    const std::vector<test::PdfPage> pages = {{720, 540, ""}, {720, 540, ""}, {720, 540, ""}};
    struct Case {
        const char* name;
        std::vector<std::string> outline;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"a bookmark a page",
         {"(Intro)", "<FEFF00DC0062006500720020006D00690063006800>", "()"},
         {"Intro",
          "\xC3\x9C"
          "ber mich",
          "Slide 3"}},
        {"no outline", {}, {"Slide 1", "Slide 2", "Slide 3"}},
        {"fewer bookmarks than pages", {"(Intro)", "(Two)"}, {"Slide 1", "Slide 2", "Slide 3"}},
        {"more bookmarks than pages",
         {"(One)", "(Two)", "(Three)", "(Four)"},
         {"Slide 1", "Slide 2", "Slide 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        office->pdf = test::MakePdf(pages, c.outline);
        std::vector<std::string> titles;
        EXPECT_EQ(ExportSlides(*offices, deck, scriptDir, 72, 54, {}, &titles), 3);
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(PresentationExport, PicturesOfAnEarlierLongerPresentationGoOnceTheNewOneIsOpen) {
    const std::vector<std::string> others = {
        "ming.so", "convertcolors.php", "output.php",       "01.jpg", "0.jpg", "1.jpeg", "3.JPG",
        "-4.jpg",  "notes.jpg",         "5.jpg.part-x1Y2z3"};
    for (const std::string& name : others)
        WriteFile(scriptDir + "/" + name, name);
    for (int i = 1; i <= 30; ++i)
        WriteFile(scriptDir + "/" + std::to_string(i) + ".jpg", "old picture");
    std::filesystem::create_directories(scriptDir + "/31.jpg");  // a folder, not a picture
    std::filesystem::create_directories(scriptDir + "/sub");
    WriteFile(scriptDir + "/sub/8.jpg", "kept");
    WriteFile(work / "target.jpg", "target");
    std::filesystem::create_symlink(work / "target.jpg", scriptDir + "/32.jpg");

    // A presentation that does not open leaves the folder as it was.
    office->answer = Answer::NoPdf;
    EXPECT_NE(ExportFailure(), "no failure");
    EXPECT_EQ(ReadFile(scriptDir + "/30.jpg"), "old picture");

    office->answer = Answer::Pdf;
    EXPECT_EQ(ExportSlides(*offices, deck, scriptDir, 720, 540), 2);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(scriptDir))
        left.insert(entry.path().filename().string());
    std::set<std::string> expected(others.begin(), others.end());
    expected.insert({"1.jpg", "2.jpg", "31.jpg", "sub"});
    EXPECT_EQ(left, expected);
    for (const std::string& name : others)
        EXPECT_EQ(ReadFile(scriptDir + "/" + name), name);
    EXPECT_TRUE(test::InspectJpeg(ReadFile(scriptDir + "/2.jpg")).baseline);
    EXPECT_EQ(ReadFile(scriptDir + "/sub/8.jpg"), "kept");
    EXPECT_EQ(ReadFile(work / "target.jpg"), "target");  // the link went, not what it named
}

TEST_F(PresentationExport, TheOfficeGetsAReadOnlyPrivateCopyUnderAPlainName) {
    ExportSlides(*offices, deck, scriptDir, 720, 540);
    ASSERT_EQ(office->presentations.size(), 1u);
    const std::string input = office->presentations[0];
    EXPECT_EQ(input.rfind(tmp.path() + "/tevrano-deck-", 0), 0u) << input;
    EXPECT_EQ(input.substr(input.size() - 17), "/presentation.ppt");
    EXPECT_EQ(office->bytes, "presentation bytes");
    EXPECT_EQ(office->mode, 0400u);
    // The user's file is as it was.
    EXPECT_EQ(ReadFile(deck), "presentation bytes");
    EXPECT_EQ(test::ModeOf(deck) & 0200, 0200u);
}

TEST_F(PresentationExport, TheOutcomeIsJudgedByThePdfAndEveryFailureNamesThePresentation) {
    const struct {
        Answer answer;
        const char* kind;
        const char* says;
    } cases[] = {
        {Answer::NoPdf, "refused", "as a presentation: LibreOffice wrote no PDF"},
        {Answer::EmptyPdf, "refused", "as a presentation: LibreOffice wrote an empty PDF"},
        {Answer::Garbage, "refused",
         "as a presentation: the PDF that LibreOffice wrote cannot be read"},
        {Answer::Refused, "refused", "as a presentation: it is protected by a password"},
        {Answer::TimedOut, "timed out", "': LibreOffice did not finish within 1 second"},
        {Answer::Lost, "lost", "': LibreOffice ended (signal 9)"},
    };
    WriteFile(scriptDir + "/1.jpg", "an earlier picture");
    for (const auto& c : cases) {
        office->answer = c.answer;
        const std::string failure = ExportFailure();
        EXPECT_EQ(failure.rfind(std::string(c.kind) + ": Cannot open '" + deck, 0), 0u) << failure;
        EXPECT_NE(failure.find(c.says), std::string::npos) << failure;
        EXPECT_TRUE(TempIsEmpty()) << c.says;
    }
    EXPECT_EQ(ReadFile(scriptDir + "/1.jpg"), "an earlier picture");
}

TEST_F(PresentationExport, EmptyAndMissingFilesFailBeforeTheOfficeIsAsked) {
    WriteFile(deck, "");
    EXPECT_EQ(ExportFailure(), "file: Cannot open '" + deck + "': the file is empty");
    std::filesystem::remove(deck);
    EXPECT_EQ(ExportFailure(), "file: Cannot open '" + deck + "': No such file or directory");
    std::filesystem::create_directories(deck);
    EXPECT_EQ(ExportFailure(), "file: Cannot open '" + deck + "': it is not a file");
    EXPECT_TRUE(office->presentations.empty());
}

TEST_F(PresentationExport, APresentationThatCannotBeReadIsNamedWithTheSystemsReason) {
    // Root reads a file whatever its mode, so under root the export runs as nobody, with the
    // test's folders open to it.
    ::chmod(work.path().c_str(), 0777);
    ::chmod(tmp.path().c_str(), 0777);
    ::chmod(deck.c_str(), 0);
    const std::string failure = test::AsUnprivilegedUser([&] {
        const std::string said = ExportFailure();
        return office->presentations.empty() ? said : "the office was asked: " + said;
    });
    EXPECT_EQ(failure.rfind("file: Cannot read '" + deck + "': ", 0), 0u) << failure;
    EXPECT_NE(failure.find("ermission denied"), std::string::npos) << failure;
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(PresentationExport, APresentationWithoutSlidesExportsNothing) {
    office->pdf = test::MakePdf({});
    EXPECT_EQ(ExportSlides(*offices, deck, scriptDir, 720, 540), 0);
    EXPECT_TRUE(std::filesystem::is_empty(scriptDir));
}

TEST_F(PresentationExport, TheStepsCheckWhatTheyAreAskedFor) {
    auto fails = [](const std::function<void()>& step) -> std::string {
        try {
            step();
        } catch (const pictures::PictureError& e) {
            return std::string("picture: ") + e.what();
        } catch (const office::PresentationError& e) {
            return std::string("presentation: ") + e.what();
        }
        return "no failure";
    };
    office::Presentation presentation(*offices, deck);
    EXPECT_EQ(presentation.SlideCount(), 2);
    const std::string one = scriptDir + "/1.jpg";
    const std::string named = "presentation: The presentation '" + deck + "' ";
    EXPECT_EQ(fails([&] {
                  presentation.ExportSlide(0, one, {720, 540});
              }),
              named + "has no slide 0 (1 to 2)");
    EXPECT_EQ(fails([&] {
                  presentation.ExportSlide(3, one, {720, 540});
              }),
              named + "has no slide 3 (1 to 2)");
    EXPECT_EQ(fails([&] {
                  presentation.ExportSlide(1, one, {-5, 540});
              }),
              "picture: Slide.Export: the picture size -5 x 540 is out of range");
    EXPECT_EQ(fails([&] {
                  presentation.ExportSlide(1, one, {720, 16385});
              }),
              "picture: Slide.Export: the picture size 720 x 16385 is out of range");
    const std::string nowhere = work / "no-folder/1.jpg";
    EXPECT_EQ(fails([&] {
                  presentation.ExportSlide(1, nowhere, {720, 540});
              }).rfind("picture: Cannot write the picture '" + nowhere + "': ", 0),
              0u);
    EXPECT_FALSE(TempIsEmpty());
    presentation.Quit();
    EXPECT_TRUE(TempIsEmpty());
    EXPECT_EQ(fails([&] { presentation.ExportSlide(1, one, {720, 540}); }), named + "has quit");
    EXPECT_FALSE(Exists(one));
}

TEST(Offices, APoolCannotBeUsedWithoutAnOfficeOnPath) {
    TempDir empty;
    ScopedEnv path("PATH", empty.path());
    try {
        office::OfficesOf({});
        FAIL() << "offices without soffice";
    } catch (const office::OfficeLost& e) {
        EXPECT_STREQ(e.what(),
                     "Cannot create object 'powerpoint.application': LibreOffice (soffice) was not "
                     "found on PATH");
    }
    // Offices given in the pool's place are used as they are.
    const auto given = office::WholeDeckExporter(std::make_shared<StandInOffice>());
    office::OfficeChoice choice;
    choice.offices = given;
    EXPECT_EQ(office::OfficesOf(choice), given);
}

// The pictures made side by side are the ones that one renderer makes, page after page, in
// whatever order the exports ask for them.
TEST_F(PresentationExport, PicturesMadeSideBySideAreThoseOfOneRendererInAnyOrder) {
    constexpr int kPages = 13;
    const std::string pdf = work / "many.pdf";
    WriteFile(pdf, ManyPagePdf(kPages));
    std::vector<std::string> expected(kPages + 1);
    {
        const pictures::PageRenderer renderer(pdf);
        ASSERT_EQ(renderer.PageCount(), kPages);
        for (int i = 1; i <= kPages; ++i) {
            const pictures::RgbPicture p = renderer.Render(i, 720, 540);
            expected[i] = pictures::EncodeJpeg(p.pixels.data(), p.width, p.height, p.stride());
        }
    }
    for (int i = 2; i <= kPages; ++i)
        EXPECT_NE(expected[i], expected[i - 1]) << "pages " << i - 1 << " and " << i;
    const std::vector<int> orders[] = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},     // as the export asks
        {13, 1, 2, 12, 3, 3, 7, 4, 5, 6, 8, 9, 10, 11},  // out of turn, and one page twice
    };
    for (int workers : {1, 4, 16}) {
        for (const std::vector<int>& order : orders) {
            office::SlidePictures pictures(pdf, kPages, 720, 540, workers);
            for (int i : order)
                EXPECT_EQ(pictures.Take(i), expected[i])
                    << "page " << i << ", " << workers << " workers";
        }
    }
    // Through the export: the same bytes in the same files.
    office->pdf = ReadFile(pdf);
    EXPECT_EQ(ExportSlides(*offices, deck, scriptDir, 720, 540), kPages);
    for (int i = 1; i <= kPages; ++i)
        EXPECT_EQ(ReadFile(scriptDir + "/" + std::to_string(i) + ".jpg"), expected[i]) << i;
}

// A deck in ranges of its own PDFs, each written when the test says so, or failed.
class RangedPdfs : public office::DeckPdfs {
  public:
    struct Range {
        int first;
        int last;
        std::string pdf;
    };
    explicit RangedPdfs(std::vector<Range> ranges) : ranges_(std::move(ranges)) {}
    int SlideCount() const override { return ranges_.back().last; }
    void Write(std::size_t range) {
        {
            std::lock_guard lock(mutex_);
            written_.insert(range);
        }
        changed_.notify_all();
    }
    void Fail(std::size_t range) {
        {
            std::lock_guard lock(mutex_);
            failed_.insert(range);
        }
        changed_.notify_all();
    }
    office::PdfPage Page(int index, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        const std::size_t r = RangeOf(index);
        changed_.wait(lock, stop, [&] { return written_.count(r) || failed_.count(r); });
        if (failed_.count(r))
            throw office::OfficeLost("LibreOffice ended (signal 9)");
        if (!written_.count(r))
            throw office::OfficeStopped("stopped");
        return {ranges_[r].pdf, index - ranges_[r].first + 1};
    }
    bool Settled(int index) override {
        std::lock_guard lock(mutex_);
        const std::size_t r = RangeOf(index);
        return written_.count(r) || failed_.count(r);
    }
    std::string Title(int) override { return {}; }

  private:
    std::size_t RangeOf(int index) const {
        std::size_t r = 0;
        while (r + 1 < ranges_.size() && index > ranges_[r].last)
            ++r;
        return r;
    }
    std::vector<Range> ranges_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::set<std::size_t> written_;
    std::set<std::size_t> failed_;
};

// A deck written in ranges by several offices: a range's slides are drawn as soon as its PDF is
// there, whichever range comes first, and each picture is the one a renderer makes of the
// whole deck's PDF; a range that the offices could not write fails its own slides only.
TEST_F(PresentationExport, PicturesOfARangeAreDrawnWhenItIsWrittenAndAreThoseOfTheWholeDeck) {
    constexpr int kPages = 13;
    const std::vector<test::PdfPage> pages = ManyPages(kPages);
    WriteFile(work / "whole.pdf", test::MakePdf(pages));
    std::vector<RangedPdfs::Range> ranges = {
        {1, 5, work / "a.pdf"}, {6, 9, work / "b.pdf"}, {10, 13, work / "c.pdf"}};
    for (const RangedPdfs::Range& r : ranges) {
        WriteFile(r.pdf, test::MakePdf(std::vector<test::PdfPage>(pages.begin() + r.first - 1,
                                                                  pages.begin() + r.last)));
    }
    std::vector<std::string> expected(kPages + 1);
    const pictures::PageRenderer whole(work / "whole.pdf");
    for (int i = 1; i <= kPages; ++i) {
        const pictures::RgbPicture p = whole.Render(i, 720, 540);
        expected[i] = pictures::EncodeJpeg(p.pixels.data(), p.width, p.height, p.stride());
    }
    for (int workers : {1, 4}) {
        const auto pdfs = std::make_shared<RangedPdfs>(ranges);
        office::SlidePictures pictures(pdfs, 720, 540, workers);
        pdfs->Write(2);  // the last range is written first
        for (int i = 0; i < 200 && pictures.Pending() < static_cast<std::size_t>(workers); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GE(pictures.Pending(), static_cast<std::size_t>(workers))
            << "its slides are drawn before the first range is there";
        pdfs->Write(0);
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(pictures.Take(i), expected[i]) << "slide " << i;
        pdfs->Fail(1);
        for (int i = 6; i <= 9; ++i)
            EXPECT_THROW(pictures.Take(i), office::OfficeLost) << "slide " << i;
        for (int i = 10; i <= kPages; ++i)
            EXPECT_EQ(pictures.Take(i), expected[i]) << "slide " << i;
    }
    // Pictures that nobody waits for any more: their workers stop waiting for the PDF.
    const auto pdfs = std::make_shared<RangedPdfs>(ranges);
    { office::SlidePictures pictures(pdfs, 720, 540, 4); }
}

TEST_F(PresentationExport, ThePicturesHeldAheadAreFewWhateverThePageCount) {
    const std::string pdf = work / "long.pdf";
    WriteFile(pdf, ManyPagePdf(300));
    office::SlidePictures pictures(pdf, 300, 72, 54, 4);
    EXPECT_FALSE(pictures.Take(1).empty());
    // The workers stop a few pages past the last one asked for, however long they wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LE(pictures.Pending(), 8u);
    EXPECT_GT(pictures.Pending(), 0u) << "they do work ahead";
    for (int i = 2; i <= 300; ++i)
        ASSERT_FALSE(pictures.Take(i).empty()) << i;
    EXPECT_EQ(pictures.Pending(), 0u);
}

TEST_F(PresentationExport, APageThatCannotBeDrawnFailsItsOwnExportOnly) {
    // The workers are told of more pages than the PDF has: those fail as pages that cannot be
    // read, on their own exports, and the others are made as ever.
    const std::string pdf = work / "short.pdf";
    WriteFile(pdf, ManyPagePdf(3));
    office::SlidePictures pictures(pdf, 5, 720, 540, 3);
    EXPECT_FALSE(pictures.Take(1).empty());
    EXPECT_FALSE(pictures.Take(3).empty());
    EXPECT_THROW(pictures.Take(4), pictures::PictureError);
    EXPECT_THROW(pictures.Take(5), pictures::PictureError);
    EXPECT_FALSE(pictures.Take(2).empty());
}

TEST_F(PresentationExport, ThePdfsKeptForTheVideoStayUntilTheyAreLetGo) {
    std::shared_ptr<office::KeptPages> kept;
    EXPECT_EQ(ExportSlides(*offices, deck, scriptDir, 720, 540, {}, nullptr, {}, nullptr, &kept),
              2);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->Pages().size(), 2u);
    EXPECT_DOUBLE_EQ(kept->Width(), 720);  // the first slide's
    EXPECT_DOUBLE_EQ(kept->Height(), 540);
    EXPECT_FALSE(TempIsEmpty());
    // Slide 2 (2:1) stretched over a 4:3 picture, as pdftoppm -scale-to-x -scale-to-y draws
    // it: all blue, no band.
    const office::PdfPage two = kept->Pages()[1];
    EXPECT_EQ(two.page, 2);
    std::vector<std::uint32_t> pixels(64 * 48);
    pictures::PageRenderer(two.pdf).RenderStretched(
        two.page, 64, 48, reinterpret_cast<unsigned char*>(pixels.data()), 64 * 4);
    for (const std::uint32_t p : pixels)
        ASSERT_EQ(p, 0xff0000ffu);
    // A size the renderer does not draw fails, naming the slide and the size.
    try {
        pictures::PageRenderer(two.pdf).RenderStretched(2, 20000, 15000, nullptr, 0);
        ADD_FAILURE() << "no failure";
    } catch (const pictures::PictureError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Slide.Export: slide 2 cannot be drawn at 20000 x 15000 pixels");
    }
    kept.reset();
    EXPECT_TRUE(TempIsEmpty());
}

TEST(SlidePictureWorkers, OnePerCoreThisProcessMayUseAtMostOnePerPage) {
    const int cores = platform::ProcessCapacity().cores;
    EXPECT_EQ(office::SlidePictures::WorkersFor(1), 1);
    EXPECT_EQ(office::SlidePictures::WorkersFor(1000), std::min(cores, 64));
    // Cores left to the offices that write the deck's PDFs meanwhile.
    EXPECT_EQ(office::SlidePictures::WorkersFor(1000, 4), std::clamp(cores - 4, 1, 64));
    EXPECT_EQ(office::SlidePictures::WorkersFor(0), 1);
}

}  // namespace
}  // namespace tevrano::convert
