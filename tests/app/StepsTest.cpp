// The step model: the first display, Back and Next with the input check.
#include "TestSupport.h"

#include <optional>

namespace tevrano::test {
namespace {

// Walks the main window through its three steps and checks that page, caption and buttons always
// agree. The tests fill the boxes with real paths below the `data` folder, click Back or Next, and
// call ExpectStep after the move; removing a file or folder in between makes the move fail, which
// must give a message and leave the step alone. The last two tests leave the steps behind: one
// reads a conversion request from the boxes, the other drives the window through its
// ConversionHost interface.
const QString kNoPresentation = QStringLiteral("Please choose a PowerPoint file for convert!");
const QString kNoFolder = QStringLiteral("Must choose a folder for output.");
// Indexed by step. The leading blank belongs to each caption, as the texts are compared exactly.
const QString kCaptions[] = {QStringLiteral(" Select PowerPoint file and output folder"),
                             QStringLiteral(" Set convert options"),
                             QStringLiteral(" Ready to convert,Go! Go! Go!")};

class StepsTest : public WindowTest {
  protected:
    // The invariant after the first display, for the given step.
    void ExpectStep(const app::frmMain& window, int step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // A fatal check, because `step` serves as an index below. It ends only this helper, and
        // the calling test goes on.
        ASSERT_EQ(window.CurrentStep, step);
        for (int i = 0; i < 3; ++i) {
            // isVisible is true only if the parents are shown too, so a test has to call show() on
            // the window before it uses this helper.
            EXPECT_EQ(window.picTab[i]->isVisible(), i == step) << "page " << i;
        }
        // Only the current page is checked, since a page that was not displayed yet still has its
        // border.
        EXPECT_EQ(window.picTab[step]->frameShape(), QFrame::NoFrame);
        EXPECT_EQ(window.lblStage->text(), kCaptions[step]);
        EXPECT_EQ(window.cmdBack->isEnabled(), step > 0);
        EXPECT_EQ(window.cmdNext->isEnabled(), step < 2);
    }
};

TEST_F(StepsTest, LoadShowsTheFirstStepWithoutACheck) {
    auto window = MakeWindow();
    window->show();
    EXPECT_EQ(window->StepCount, 3);
    ASSERT_EQ(window->StageCaptions.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(window->StageCaptions[i], kCaptions[i]);
    }
    ExpectStep(*window, 0);
    // Empty boxes, and still no message: the first display is not checked.
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_FALSE(window->cmdViewRtf->isEnabled());
    EXPECT_FALSE(window->cmdOpenFolder->isEnabled());
    EXPECT_TRUE(window->cmdCreate->isEnabled());
    EXPECT_EQ(window->txtT->text(), QStringLiteral("50"));
    // Pages not shown yet keep their border.
    EXPECT_EQ(window->picTab[1]->frameShape(), QFrame::Box);
    EXPECT_EQ(window->picTab[2]->frameShape(), QFrame::Box);
    // isHidden reports the box's own state. isVisible would prove nothing here, as it is also
    // false for a box on a page that is not displayed.
    for (QLineEdit* box : {window->txtW, window->txtH}) {
        EXPECT_TRUE(box->isHidden());
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);
    }
    // Though hidden, these boxes matter: ReadRequest takes the export size from them.
    EXPECT_EQ(window->txtW->text(), QStringLiteral("720"));
    EXPECT_EQ(window->txtH->text(), QStringLiteral("540"));
}

struct CheckCase {
    const char* name;
    // Presentation and output texts; "@" stands for the data folder.
    const char* presentation;
    const char* output;
    // Otherwise "presentation" or "folder", a keyword that the test turns into the full text.
    const char* message;  // null: the check passes
};

// The cases with a blank show that the texts are used as typed, without trimming. When both paths
// are wrong, only the presentation is reported.
const CheckCase kCheckCases[] = {
    {"both empty", "", "", "presentation"},
    {"presentation missing", "@/Missing.ppt", "@/out", "presentation"},
    {"presentation names a folder", "@/out", "@/out", "presentation"},
    {"presentation with a leading blank", " @/Talk.ppt", "@/out", "presentation"},
    {"both wrong: presentation first", "@/Missing.ppt", "@/nowhere", "presentation"},
    {"output empty", "@/Talk.ppt", "", "folder"},
    {"output missing", "@/Talk.ppt", "@/nowhere", "folder"},
    {"output names a file", "@/Talk.ppt", "@/Talk.ppt", "folder"},
    {"output with a trailing blank", "@/Talk.ppt", "@/out ", "folder"},
    {"both exist", "@/Talk.ppt", "@/out", nullptr},
    {"output with a trailing slash", "@/Talk.ppt", "@/out/", nullptr},
};

QString Expand(const char* text, const std::string& folder) {
    return QString::fromUtf8(text).replace('@', QString::fromStdString(folder));
}

TEST_F(StepsTest, NextChecksThePresentationThenTheFolder) {
    // These two are all that exists in the data folder for the cases; "Missing.ppt" and "nowhere"
    // must stay absent.
    WriteFile(data / "Talk.ppt");
    std::filesystem::create_directory(data / "out");
    for (const CheckCase& c : kCheckCases) {
        SCOPED_TRACE(c.name);
        messages.messages.clear();
        // A new window for each case starts at step 0 again, even after a case that moved on to
        // step 1.
        auto window = MakeWindow();
        window->show();
        window->txtHelpFile->setText(Expand(c.presentation, data.str()));
        window->txtOutput->setText(Expand(c.output, data.str()));

        // A marker: when the check passes, ValidateInputs must leave the caller's text untouched.
        QString message = QStringLiteral("unchanged");
        const bool ok = window->ValidateInputs(message);
        EXPECT_EQ(ok, c.message == nullptr);
        EXPECT_TRUE(messages.messages.isEmpty()) << "ValidateInputs shows nothing itself";

        window->cmdNext->click();
        if (c.message == nullptr) {
            EXPECT_EQ(message, QStringLiteral("unchanged"));
            EXPECT_TRUE(messages.messages.isEmpty());
            ExpectStep(*window, 1);
        } else {
            const QString expected =
                std::string(c.message) == "presentation" ? kNoPresentation : kNoFolder;
            EXPECT_EQ(message, expected);
            // A list of exactly one entry, so the click reports once and stops at the first
            // problem.
            EXPECT_EQ(messages.messages, QStringList{expected});
            ExpectStep(*window, 0);
        }
    }
}

TEST_F(StepsTest, ForwardTwiceAndBackTwiceReturnsToTheFirstStep) {
    auto window = MakeWindow();
    window->show();
    FillValidInputs(*window);
    window->cmdNext->click();
    ExpectStep(*window, 1);
    window->cmdNext->click();
    ExpectStep(*window, 2);
    window->cmdBack->click();
    ExpectStep(*window, 1);
    window->cmdBack->click();
    ExpectStep(*window, 0);
    // Each page has been displayed by now, and the border does not return when a page is left.
    for (QFrame* page : window->picTab) {
        EXPECT_EQ(page->frameShape(), QFrame::NoFrame);
    }
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(StepsTest, BackAndNextAreRefusedWhenThePresentationDisappears) {
    auto window = MakeWindow();
    window->show();
    FillValidInputs(*window);
    window->cmdNext->click();
    ExpectStep(*window, 1);
    std::filesystem::remove(data / "Talk.ppt");

    window->cmdNext->click();
    // Back runs the same input check as Next, hence two equal messages for the two clicks.
    window->cmdBack->click();
    EXPECT_EQ(messages.messages, (QStringList{kNoPresentation, kNoPresentation}));
    ExpectStep(*window, 1);
    // The other buttons stay usable.
    EXPECT_TRUE(window->cmdCancel->isEnabled());
    EXPECT_TRUE(window->txtT->isEnabled());

    // With the file back, the same button works again, so a refusal leaves no lasting mark.
    WriteFile(data / "Talk.ppt");
    window->cmdBack->click();
    ExpectStep(*window, 0);
}

TEST_F(StepsTest, BackIsRefusedOnTheLastStepWhenTheFolderDisappears) {
    auto window = MakeWindow();
    window->show();
    FillValidInputs(*window);
    window->cmdNext->click();
    window->cmdNext->click();
    ExpectStep(*window, 2);
    // This remove takes away a folder only while it is empty, so nothing may be written to it
    // earlier in the test.
    std::filesystem::remove(data / "out");
    // Next is disabled on the last step, which leaves Back to run the check.
    window->cmdBack->click();
    EXPECT_EQ(messages.messages, QStringList{kNoFolder});
    ExpectStep(*window, 2);
}

TEST_F(StepsTest, CompletionCaptionStaysUntilTheNextStepChange) {
    auto window = MakeWindow();
    window->show();
    FillValidInputs(*window);
    window->cmdNext->click();
    window->cmdNext->click();
    window->SetStageCaption("Convert complete!");
    EXPECT_EQ(window->lblStage->text(), QStringLiteral("Convert complete!"));
    // A refused move keeps it.
    std::filesystem::remove(data / "Talk.ppt");
    window->cmdBack->click();
    EXPECT_EQ(window->lblStage->text(), QStringLiteral("Convert complete!"));
    WriteFile(data / "Talk.ppt");
    // A move that succeeds writes the caption of the new step over the completion text.
    window->cmdBack->click();
    ExpectStep(*window, 1);
}

TEST_F(StepsTest, AMoveBeyondTheStepsChangesNothing) {
    auto window = MakeWindow();
    window->show();
    FillValidInputs(*window);
    // The argument is an offset from the current step, not a step number: -1 from step 0 and,
    // below, 1 from step 2 both lead outside 0 to 2. The call is direct because a click on the
    // disabled button would do nothing.
    window->ShowStep(-1);
    ExpectStep(*window, 0);
    window->cmdNext->click();
    window->cmdNext->click();
    window->ShowStep(1);
    ExpectStep(*window, 2);
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(StepsTest, TheRequestIsReadFromTheBoxesAsTheyStand) {
    auto window = MakeWindow();
    // These paths need not exist, because reading the request does not run the check of the
    // inputs.
    window->txtHelpFile->setText(QStringLiteral("/a/b c/Talk.ppt"));
    window->txtOutput->setText(QStringLiteral("/a/out"));
    // The leading blank is dropped: the speed is 60 and its script text is "60".
    window->txtT->setText(QStringLiteral(" 60"));
    std::optional<convert::ConversionRequest> request = window->ReadRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->presentation, "/a/b c/Talk.ppt");
    EXPECT_EQ(request->outputFolder, "/a/out");
    EXPECT_EQ(request->speed.whole(), 60);
    EXPECT_EQ(request->speed.scriptText(), "60");
    EXPECT_EQ(request->exportSize.width, 720);
    EXPECT_EQ(request->exportSize.height, 540);
    EXPECT_EQ(request->exportSizeFailure, "");
    EXPECT_FALSE(request->webPlayer);
    EXPECT_FALSE(request->video.make);
    EXPECT_FALSE(request->pageOnlyWithMovie);
    EXPECT_FALSE(request->outputFolderHeld);
    EXPECT_TRUE(messages.messages.isEmpty());

    window->chkWebPlayer->setChecked(true);
    window->chkVideo->setChecked(true);
    window->spnHold->setValue(2.5);
    // The hidden boxes, rounded as the export takes them; a box that holds no 16-bit whole
    // number goes in as the failure that the conversion says once the kit is staged.
    window->txtW->setText(QStringLiteral("1023.5"));
    // 40000 is above 32767, the largest signed 16-bit number. The request is still returned, but
    // it carries the failure.
    window->txtH->setText(QStringLiteral("40000"));
    request = window->ReadRequest();
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->webPlayer);
    EXPECT_TRUE(request->video.make);
    EXPECT_EQ(request->video.hold, 2.5);
    EXPECT_EQ(request->exportSizeFailure, "Overflow");
    // A correct height clears the failure on the next read, and both halves round up here: 1023.5
    // to 1024 and 767.5 to 768.
    window->txtH->setText(QStringLiteral("767.5"));
    request = window->ReadRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->exportSize.width, 1024);
    EXPECT_EQ(request->exportSize.height, 768);
    EXPECT_EQ(request->exportSizeFailure, "");
    EXPECT_TRUE(messages.messages.isEmpty());

    // A speed that the box's check refuses gives no request, and says so as the check does.
    for (const char* refused : {"abc", "19.4"}) {
        window->txtT->setText(QString::fromLatin1(refused));
        EXPECT_FALSE(window->ReadRequest()) << refused;
    }
    // One message for each refused speed, in the order of the loop; the reads before it added
    // none.
    EXPECT_EQ(messages.messages,
              (QStringList{QStringLiteral("Please input number!"),
                           QStringLiteral("Please input number between 20-90!")}));
    // A refused text stays in the box for the user to correct.
    EXPECT_EQ(window->txtT->text(), QStringLiteral("19.4"));
}

TEST_F(StepsTest, TheHostDrivesTheMessagesThePointerAndTheResultCommands) {
    auto window = MakeWindow();
    // The calls go through the interface, the way a conversion reaches the window.
    convert::ConversionHost& host = *window;
    host.ShowMessage("Find a error cause by: <b>x</b>", "cause");
    EXPECT_EQ(messages.messages, QStringList{QStringLiteral("Find a error cause by: <b>x</b>")});
    EXPECT_EQ(messages.details, QStringList{QStringLiteral("cause")});
    // The hourglass over the window (not over the whole application), the arrow over Exit.
    host.SetBusy(true);
    EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(window->cmdCancel->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    host.SetBusy(false);
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    // The button's own pointer is taken away, not set to an arrow, so that it follows the window
    // again.
    EXPECT_FALSE(window->cmdCancel->testAttribute(Qt::WA_SetCursor));
    host.SetBusy(false);  // unbalanced: no effect
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    // Busy calls nest: the count goes 1, 2, 1 and finally 0. Had the extra false above counted as
    // -1, it would go 0, 1, 0 and the arrow would show too early.
    host.SetBusy(true);
    host.SetBusy(true);
    host.SetBusy(false);
    EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor);  // still one busy
    host.SetBusy(false);
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    // Both commands start out disabled, as the load test checks, and this call makes them usable.
    host.EnableResultCommands();
    EXPECT_TRUE(window->cmdViewRtf->isEnabled());
    EXPECT_TRUE(window->cmdOpenFolder->isEnabled());
}

}  // namespace
}  // namespace tevrano::test
