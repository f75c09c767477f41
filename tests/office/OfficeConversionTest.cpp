// Conversions through the real office: the wizard's, which find it running, and one whose
// office gives a PDF without pages.
#include "OfficeTestSupport.h"

#include "convert/ConversionDriver.h"
#include "office/OfficePool.h"
#include "script/SlideshowTemplate.h"

namespace tevrano {
namespace {

using namespace officetest;

// The host of a conversion in a test: what the driver says is kept.
class QuietHost : public convert::ConversionHost {
  public:
    void ShowMessage(const std::string& text, const std::string& cause) override {
        messages.push_back(text);
        causes.push_back(cause);
    }
    void SetBusy(bool) override {}
    void SetStageCaption(const std::string& caption) override { captions.push_back(caption); }
    void EnableResultCommands() override {}
    std::vector<std::string> messages;
    std::vector<std::string> causes;
    std::vector<std::string> captions;
};

// A conversion of `presentation` into `output`.
convert::ConversionRequest RequestOf(const std::string& presentation, const std::string& output) {
    convert::ConversionRequest request;
    request.presentation = presentation;
    request.outputFolder = output;
    return request;
}

// The wizard starts the office as its window is shown; its conversions, the second as the
// first, find it running and start none.
TEST_F(OfficeTest, ConversionsFindTheOfficeRunningAndStartNone) {
    Office& office = office::SharedOffice();
    office.StartInBackground();
    office.WaitUntilReady();
    const pid_t pid = office.Pid();
    convert::ConversionSettings settings;
    settings.folders.programFolder = TEVRANO_BIN;
    settings.folders.scriptDir = work / "php";
    settings.folders.configFolder = work / "config";
    fs::create_directories(settings.folders.configFolder);
    settings.scriptTemplate = script::SlideshowTemplate();
    for (const char* deck : {"SampleShow.ppt", "WithMaster.ppt"}) {
        const std::string out = work / deck + ".out";
        fs::create_directories(out);
        QuietHost host;
        EXPECT_TRUE(
            convert::RunConversion(RequestOf(Fixture(deck), out), host, settings).Completed())
            << deck;
        EXPECT_TRUE(fs::exists(out + "/output.swf")) << deck;
    }
    EXPECT_EQ(office.Starts(), 1);
    EXPECT_EQ(office.Pid(), pid);
    office.End();
}

// LibreOffice always gives a deck one slide at least, so an office that writes a PDF without
// pages stands in for it; the rest of the conversion is the real one.
TEST_F(OfficeTest, APresentationWithoutSlidesIsABuildFailureAndThePageIsStillWritten) {
    class PagelessOffice : public office::PdfMaker {
      public:
        void MakePdf(const std::string&, const std::string& pdf) override {
            Write(pdf,
                  "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                  "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
                  "trailer\n<< /Root 1 0 R >>\n%%EOF\n");
        }
    };
    const auto pageless = std::make_shared<PagelessOffice>();
    const std::string out = work / "out";
    fs::create_directories(out);
    Write(out + "/output.swf", "an older movie that must survive");
    convert::ConversionSettings settings;
    settings.folders.programFolder = TEVRANO_BIN;
    settings.folders.scriptDir = work / "php";
    settings.folders.configFolder = work / "config";
    fs::create_directories(settings.folders.configFolder);
    settings.scriptTemplate = script::SlideshowTemplate();
    settings.offices.offices = office::WholeDeckExporter(pageless);
    QuietHost host;
    const convert::ConversionOutcome outcome =
        convert::RunConversion(RequestOf(Fixture("SampleShow.ppt"), out), host, settings);
    EXPECT_FALSE(outcome.Completed());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              convert::BuildFailedMessage("The presentation has no slides (slide count 0)"));
    EXPECT_FALSE(fs::exists(settings.folders.scriptDir + "/output.php")) << "no script";
    EXPECT_EQ(Read(out + "/output.swf"), "an older movie that must survive");
    EXPECT_TRUE(fs::exists(out + "/SampleShow.htm"));
    EXPECT_TRUE(host.captions.empty());
}

}  // namespace
}  // namespace tevrano
