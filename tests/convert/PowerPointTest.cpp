// The "powerpoint.application" class and the slide export, with a stand-in for soffice that
// records how it was started and writes a prepared PDF (or fails, or hangs).
#include "platform/automation/PowerPoint.h"

#include <gtest/gtest.h>

#include <set>

#include "JpegDecode.h"
#include "TestUtil.h"
#include "convert/SlideExport.h"
#include "platform/automation/PictureFit.h"

namespace tevrano {
namespace {

using automation::AutomationError;
using automation::Value;
using test::Exists;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

// Runs the slide export against a shell script that takes the place of soffice, then checks the
// pictures, the progress reports, the failure texts and the clean-up. The script writes its
// arguments to the log one per line, copies its last argument beside the log, and names its PDF
// after it: /x/presentation.ppt gives presentation.pdf in the folder after --outdir.
// FAKE_OFFICE_MODE picks the outcome, and without it the prepared PDF is copied. Its commands have
// absolute paths because the fixture reduces PATH to the script's own folder. The last two tests
// need no office: they check the fitting sums and the JPEG writer directly.
constexpr const char* kFakeOffice =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$FAKE_OFFICE_LOG\"\n"
    "outdir=''; prev=''; last=''\n"
    "for a in \"$@\"; do\n"
    "  if [ \"$prev\" = --outdir ]; then outdir=\"$a\"; fi\n"
    "  prev=\"$a\"; last=\"$a\"\n"
    "done\n"
    "/bin/cp \"$last\" \"$FAKE_OFFICE_LOG.input\"\n"
    "name=\"${last##*/}\"; name=\"${name%.*}\"\n"
    "case \"$FAKE_OFFICE_MODE\" in\n"
    "  hang) /bin/sleep 600 & /bin/sleep 600 ;;\n"
    "  nopdf) echo 'Warning: failed to launch javaldx - java may not function correctly'\n"
    "         echo 'Error: source file could not be loaded'; exit 0 ;;\n"
    "  garbage) echo 'not a pdf' > \"$outdir/$name.pdf\" ;;\n"
    "  *) /bin/cp \"$FAKE_OFFICE_PDF\" \"$outdir/$name.pdf\" ;;\n"
    "esac\n";

// Page 1: 720 x 540 points, white with a red top-left quarter. Page 2: 1000 x 500 points, all
// blue, twice as wide as high: it keeps its proportions inside the 4:3 picture.
std::string TwoPagePdf() {
    // PDF coordinates start at the bottom left, so the rectangle from (0, 270), 360 wide and 270
    // high, covers the upper left quarter of a page 540 high. The rest of that page is never
    // painted and comes out white.
    return test::MakePdf(
        {{720, 540, "1 0 0 rg 0 270 360 270 re f"}, {1000, 500, "0 0 1 rg 0 0 1000 500 re f"}});
}

// Members are built in the order written and destroyed in reverse. The folders must therefore stay
// ahead of the environment entries and paths that are made from them; the entries then go before
// the folders they name.
class PowerPoint : public ::testing::Test {
  protected:
    TempDir bin;
    TempDir work;
    TempDir tmp;  // LibreOffice's private folders go here and must not outlive the export
    // PATH holds this one folder, so an installed LibreOffice cannot be started by mistake.
    ScopedEnv path{"PATH", bin.path()};
    ScopedEnv tmpdir{"TMPDIR", tmp.path()};
    ScopedEnv log{"FAKE_OFFICE_LOG", work / "office.log"};
    ScopedEnv pdf{"FAKE_OFFICE_PDF", work / "deck.pdf"};
    std::string scriptDir = work / "php";
    // The name has a leading dash, a blank, quotes and letters outside ASCII, so a command line
    // that passes it on carelessly would break.
    std::string deck = work / "-my deck \"v2\" ünï.ppt";

    // Leaves FAKE_OFFICE_MODE alone, so a test gets the prepared PDF unless it sets a mode itself.
    void SetUp() override {
        test::WriteExecutable(bin / "soffice", kFakeOffice);
        WriteFile(work / "deck.pdf", TwoPagePdf());
        WriteFile(deck, "presentation bytes");
        std::filesystem::create_directories(scriptDir);
    }
    // Must hold after failures as well as successes, which is why the failing tests ask it too.
    bool TempIsEmpty() const { return std::filesystem::is_empty(tmp.path()); }
    std::vector<std::string> OfficeArgs() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(work / "office.log"));
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    // Turns the expected exception into its text so that a test can search it. Another exception
    // type passes through and fails the test. The text for success shares no phrase with those the
    // tests look for.
    std::string ExportFailure() {
        try {
            ExportSlides(deck, scriptDir, 720, 540);
        } catch (const AutomationError& e) {
            return e.what();
        }
        return "no failure";
    }
};

TEST_F(PowerPoint, ExportsEverySlideAsAnExactBaselineJpeg) {
    std::vector<std::string> said;
    // Each report becomes a text such as "phase 1/2", so one comparison at the end checks order,
    // number and content together. The opening report carries 0/0, while slides count from 1.
    const std::int16_t count =
        ExportSlides(deck, scriptDir, 720, 540, [&](const ConversionProgress& p) {
            said.push_back(std::to_string(static_cast<int>(p.phase)) + " " +
                           std::to_string(p.slide) + "/" + std::to_string(p.slideCount));
        });
    EXPECT_EQ(count, 2);
    for (const char* name : {"1.jpg", "2.jpg"}) {
        // Reads size and frame type from the file's markers, with no decoding, so a scaled or
        // progressive picture is caught even if it looks right.
        const test::JpegFacts facts = test::InspectJpeg(ReadFile(scriptDir + "/" + name));
        EXPECT_TRUE(facts.baseline) << name;
        EXPECT_EQ(facts.width, 720) << name;
        EXPECT_EQ(facts.height, 540) << name;
        EXPECT_EQ(facts.components, 3) << name;
    }
    // One point is one pixel here, so the red quarter ends at column 360 and row 270. The samples
    // at (350, 260) and (370, 280) stay ten pixels off that corner, because JPEG blurs sharp
    // edges.
    const test::RgbImage one = test::DecodeJpeg(scriptDir + "/1.jpg");
    // Stops the test here if the size is wrong, as the samples below would lie outside the
    // picture.
    ASSERT_EQ(one.width, 720);
    EXPECT_TRUE(test::Near(one.At(100, 100), {255, 0, 0}));
    EXPECT_TRUE(test::Near(one.At(350, 260), {255, 0, 0}));
    EXPECT_TRUE(test::Near(one.At(370, 280), {255, 255, 255}));
    EXPECT_TRUE(test::Near(one.At(600, 100), {255, 255, 255}));
    EXPECT_TRUE(test::Near(one.At(100, 450), {255, 255, 255}));
    // The scale is the smaller of 720/1000 and 540/500, that is 0.72, which gives 720 x 360. The
    // 180 spare rows are split evenly, so the slide fills rows 90 to 449 and the samples sit about
    // five rows from its edges.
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

TEST_F(PowerPoint, PicturesOfAnEarlierLongerPresentationGoOnceTheNewOneIsOpen) {
    // Near misses of a slide's name: a leading zero, zero itself, another extension or letter
    // case, a minus sign, an unfinished write. The export must not take any of them for an old
    // picture.
    const std::vector<std::string> others = {
        "ming.so", "convertcolors.php", "output.php",       "01.jpg", "0.jpg", "1.jpeg", "3.JPG",
        "-4.jpg",  "notes.jpg",         "5.jpg.part-x1Y2z3"};
    // Each file holds its own name, so the check at the end notices a file that was overwritten as
    // well as one that was removed.
    for (const std::string& name : others)
        WriteFile(scriptDir + "/" + name, name);
    // Numbers 1 and 2 will be replaced by the new slides, and 3 to 30 have to disappear.
    for (int i = 1; i <= 30; ++i)
        WriteFile(scriptDir + "/" + std::to_string(i) + ".jpg", "old picture");
    std::filesystem::create_directories(scriptDir + "/31.jpg");  // a folder, not a picture
    std::filesystem::create_directories(scriptDir + "/sub");
    WriteFile(scriptDir + "/sub/8.jpg", "kept");
    WriteFile(work / "target.jpg", "target");
    std::filesystem::create_symlink(work / "target.jpg", scriptDir + "/32.jpg");

    // A presentation that does not open leaves the folder as it was.
    {
        ScopedEnv mode("FAKE_OFFICE_MODE", "nopdf");
        EXPECT_NE(ExportFailure(), "no failure");
    }
    // Picture 30 is one the next export removes, so finding it here shows that the removal waits
    // until the presentation has opened.
    EXPECT_EQ(ReadFile(scriptDir + "/30.jpg"), "old picture");

    EXPECT_EQ(ExportSlides(deck, scriptDir, 720, 540), 2);
    std::set<std::string> left;
    // Does not descend into folders, so the picture inside "sub" is checked separately below.
    for (const auto& entry : std::filesystem::directory_iterator(scriptDir))
        left.insert(entry.path().filename().string());
    std::set<std::string> expected(others.begin(), others.end());
    // 31.jpg stays because it is a folder. 32.jpg is missing from the set because a symbolic link
    // with a slide's name is removed like a picture.
    expected.insert({"1.jpg", "2.jpg", "31.jpg", "sub"});
    EXPECT_EQ(left, expected);
    for (const std::string& name : others)
        EXPECT_EQ(ReadFile(scriptDir + "/" + name), name);
    EXPECT_TRUE(test::InspectJpeg(ReadFile(scriptDir + "/2.jpg")).baseline);
    EXPECT_EQ(ReadFile(scriptDir + "/sub/8.jpg"), "kept");
    EXPECT_EQ(ReadFile(work / "target.jpg"), "target");  // the link went, not what it named
}

TEST_F(PowerPoint, OfficeIsStartedWithAPrivateProfileAndAFileNameThatCannotReadAsAnOption) {
    ExportSlides(deck, scriptDir, 720, 540);
    const std::vector<std::string> args = OfficeArgs();
    // The checks below index the list, so a short one has to end the test here.
    ASSERT_GE(args.size(), 4u);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // argument begins with the prefix.
    EXPECT_EQ(args[0].rfind("-env:UserInstallation=file://" + tmp.path() + "/tevrano-office-", 0),
              0u)
        << args[0];
    EXPECT_NE(std::find(args.begin(), args.end(), "--headless"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "--convert-to"), args.end());
    const std::string input = args.back();
    EXPECT_EQ(input.rfind(tmp.path() + "/", 0), 0u) << input;
    // "/presentation.ppt" has 17 characters. The fixed name replaces the user's, and the absolute
    // path starts with a slash, so neither can be read as an option.
    EXPECT_EQ(input.substr(input.size() - 17), "/presentation.ppt");
    // LibreOffice worked on a copy of the user's file.
    EXPECT_EQ(ReadFile(work / "office.log.input"), "presentation bytes");
}

TEST_F(PowerPoint, NoPdfIsAnOpenFailureThatQuotesOffice) {
    ScopedEnv mode("FAKE_OFFICE_MODE", "nopdf");
    const std::string failure = ExportFailure();
    EXPECT_NE(failure.find("as a presentation"), std::string::npos) << failure;
    EXPECT_NE(failure.find("Error: source file could not be loaded"), std::string::npos) << failure;
    EXPECT_FALSE(Exists(scriptDir + "/1.jpg"));
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(PowerPoint, AnUnreadablePdfIsAnOpenFailure) {
    ScopedEnv mode("FAKE_OFFICE_MODE", "garbage");
    EXPECT_NE(ExportFailure().find("cannot be read"), std::string::npos);
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(PowerPoint, AHungOfficeIsStoppedAndReportedAsAnExportFailure) {
    ScopedEnv mode("FAKE_OFFICE_MODE", "hang");
    const auto old = platform::OfficeTimeLimit();
    // The limit outlives the test, so it is put back right after the export and before any check.
    // Otherwise later exports would have 400 milliseconds too.
    platform::SetOfficeTimeLimit(std::chrono::milliseconds(400));
    const auto start = std::chrono::steady_clock::now();
    const std::string failure = ExportFailure();
    platform::SetOfficeTimeLimit(old);
    EXPECT_NE(failure.find("did not finish"), std::string::npos) << failure;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(PowerPoint, EmptyAndMissingFilesFailBeforeOfficeRuns) {
    WriteFile(deck, "");
    EXPECT_NE(ExportFailure().find("the file is empty"), std::string::npos);
    std::filesystem::remove(deck);
    EXPECT_NE(ExportFailure().find("No such file or directory"), std::string::npos);
    std::filesystem::create_directories(deck);
    EXPECT_NE(ExportFailure().find("not a file"), std::string::npos);
    EXPECT_FALSE(Exists(work / "office.log"));
}

// Zero slides is an ordinary result for the export, not an exception. The script builder is what
// refuses it.
TEST_F(PowerPoint, APresentationWithoutSlidesExportsNothing) {
    WriteFile(work / "deck.pdf", test::MakePdf({}));
    EXPECT_EQ(ExportSlides(deck, scriptDir, 720, 540), 0);
    EXPECT_TRUE(std::filesystem::is_empty(scriptDir));
}

TEST_F(PowerPoint, MembersCheckTheirArguments) {
    // Member names are written here in several letter cases, as a script might write them, and all
    // must be found.
    auto app = automation::CreateObject("powerpoint.application");
    EXPECT_THROW(app->Get("ActivePresentation"), AutomationError);  // nothing open yet
    app->Get("presentations").ToObject()->Call("open", {Value(deck)});
    auto slides = app->Get("activepresentation").ToObject()->Get("SLIDES").ToObject();
    EXPECT_EQ(slides->Get("count").ToInt16(), 2);
    // Items count from 1, so with two slides 0 and 3 are the nearest numbers outside the range.
    EXPECT_THROW(slides->Call("Item", {Value::Int16(0)}), AutomationError);
    EXPECT_THROW(slides->Call("Item", {Value::Int16(3)}), AutomationError);
    auto slide = slides->Call("item", {Value::Int16(1)}).ToObject();
    EXPECT_THROW(slide->Call("Export", {{"FileName", scriptDir + "/x.png"}, {"FilterName", "png"}}),
                 AutomationError);
    EXPECT_THROW(slide->Call("Export", {{"FileName", work / "no-folder/1.jpg"},
                                        {"FilterName", "jpg"},
                                        {"ScaleWidth", Value::Int16(720)},
                                        {"ScaleHeight", Value::Int16(540)}}),
                 AutomationError);
    EXPECT_THROW(slide->Call("Export", {{"FileName", scriptDir + "/1.jpg"},
                                        {"FilterName", "jpg"},
                                        {"ScaleWidth", Value::Int16(-5)}}),
                 AutomationError);
    // Quit must remove the private folder even though this test still holds the slide and its
    // collection. The slide object stays callable but has nothing left to export, so its next call
    // throws.
    app->Call("Quit");
    EXPECT_TRUE(TempIsEmpty());
    EXPECT_THROW(slide->Call("Export", {{"FileName", scriptDir + "/1.jpg"}, {"FilterName", "jpg"}}),
                 AutomationError);
    EXPECT_FALSE(Exists(scriptDir + "/1.jpg"));
}

TEST(FitRectangle, KeepsTheSlideProportionsAndFillsOnlyWhenTheyMatchThePicture) {
    using platform::PixelRect;
    // The scale is the smaller of width/pageW and height/pageH. Sizes round to the nearest pixel
    // and half the spare space goes before the slide, rounded down. For 960 x 540 into 720 x 540
    // the scale is 0.75, the height 405, and the 135 spare rows put the top at 67. For Letter,
    // 540/612 gives a width of 699 and a left edge at 10.
    const struct {
        double pageW, pageH;
        int width, height;
        PixelRect fit;
    } cases[] = {
        {720, 540, 720, 540, {0, 0, 720, 540}},            // 10 x 7.5 in
        {793.7008, 595.2756, 720, 540, {0, 0, 720, 540}},  // 28 x 21 cm
        {794, 595, 720, 540, {0, 0, 720, 540}},            // the same, rounded
        {720, 539.6, 720, 540, {0, 0, 720, 540}},          // within half a pixel
        {720, 539.4, 720, 540, {0, 0, 720, 539}},          // just beyond it
        {960, 540, 720, 540, {0, 67, 720, 405}},           // 16:9
        {792, 612, 720, 540, {10, 0, 699, 540}},           // Letter
        {841.89, 595.28, 720, 540, {0, 15, 720, 509}},     // A4
        {1000, 500, 720, 540, {0, 90, 720, 360}},          // 2:1
        {540, 720, 720, 540, {157, 0, 405, 540}},          // portrait
        {100000, 1, 720, 540, {0, 269, 720, 1}},           // never less than a pixel
        {960, 540, 1280, 720, {0, 0, 1280, 720}},          // 16:9 into 16:9
        {720, 540, 1280, 720, {160, 0, 960, 720}},         // 4:3 into 16:9
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::FitRectangle(c.pageW, c.pageH, c.width, c.height), c.fit)
            << c.pageW << " x " << c.pageH << " into " << c.width << " x " << c.height;
    }
}

TEST(Jpeg, AFailedWriteLeavesNoPartialFileAndKeepsTheOldPicture) {
    TempDir dir;
    // Four by four grey pixels of three bytes, so a row takes the 12 bytes passed as the last
    // argument.
    const std::vector<unsigned char> px(4 * 4 * 3, 128);
    EXPECT_THROW(platform::WriteJpeg(dir / "missing/1.jpg", px.data(), 4, 4, 12), AutomationError);
    platform::WriteJpeg(dir / "1.jpg", px.data(), 4, 4, 12);
    EXPECT_TRUE(test::InspectJpeg(ReadFile(dir / "1.jpg")).baseline);
    // A picture that cannot be compressed (no pixels) leaves the earlier file as it was.
    const std::string before = ReadFile(dir / "1.jpg");
    EXPECT_THROW(platform::WriteJpeg(dir / "1.jpg", px.data(), 0, 0, 0), AutomationError);
    EXPECT_EQ(ReadFile(dir / "1.jpg"), before);
    // Counts the folder's entries: the finished picture must be alone, with no temporary file from
    // the failed write beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace tevrano
