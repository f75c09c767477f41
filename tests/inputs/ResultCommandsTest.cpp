// The wizard's result commands (the folder, the help, the view of the page) through a
// recording shell "open", and presentations that come from outside: dropped or handed over.
#include "InputsTest.h"

namespace tevrano::test {
namespace {

namespace fs = std::filesystem;

// The handlers are first called directly, which works while the result buttons are still disabled,
// and then through the buttons, so a failure shows whether the handler or its wiring broke. The
// recording shell keeps the requests in the order they were made, and the indexes below rely on
// that order.
TEST_F(InputsTest, ResultCommandsAndHelpGoThroughTheShell) {
    auto window = MakeWindow();
    FillValidInputs(*window);
    const ui::WindowHandle self = ui::HandleOf(window.get());

    window->cmdOpenFolder_Click();
    window->cmdHelp_Click();
    // An ASSERT, not an EXPECT: the lines below index the requests, and a shorter list would be
    // read out of range.
    ASSERT_EQ(opener.requests.size(), 2u);
    // Only the owner and the file are set here; the other fields keep the defaults of the request
    // type. Those defaults are then checked one by one as well, because a changed default would
    // alter both sides of the comparison and go unnoticed.
    ui::ShellOpenRequest folder;
    folder.owner = self;
    folder.file = data / "out";
    EXPECT_EQ(opener.requests[0], folder);
    EXPECT_EQ(opener.requests[0].operation, "open");
    EXPECT_EQ(opener.requests[0].parameters, "");
    EXPECT_EQ(opener.requests[0].directory, "");
    EXPECT_EQ(opener.requests[0].show, ui::kShowNormal);
    ui::ShellOpenRequest help;
    help.file = program / "help.html";
    EXPECT_EQ(opener.requests[1], help);
    // The folder request carries the window as its owner and the help request carries none. The
    // two commands differ here on purpose of the check, so do not fold them into one expected
    // request.
    EXPECT_EQ(opener.requests[1].owner, 0);
    EXPECT_TRUE(messages.messages.isEmpty());

    // The buttons are wired to the handlers.
    window->EnableResultCommands();
    // A disabled button ignores click(), so the result commands have to be enabled before this.
    // Two more requests on top of the two above make the 4 expected below.
    window->cmdOpenFolder->click();
    window->cmdHelp->click();
    EXPECT_EQ(opener.requests.size(), 4u);
}

// The URL of a page as the preview server gives it: http://127.0.0.1:<port>/<token>/<name>.
// The browser was given a private page that sends it to the preview of `name`; the preview's
// address, its token with it, is in the page only. The address, or empty text.
std::string ExpectPreviewOf(const std::string& opened, const QString& name) {
    // The path given to the shell is that of a local page. The preview's address is read out of
    // that page, and the checks below take the address apart.
    EXPECT_TRUE(IsPrivatePage(opened)) << opened;
    const std::string url = TargetOfOpeningPage(opened);
    const QUrl u(QString::fromStdString(url));
    EXPECT_EQ(u.scheme(), QStringLiteral("http")) << url;
    EXPECT_EQ(u.host(), QStringLiteral("127.0.0.1")) << url;
    EXPECT_GT(u.port(), 0) << url;
    // The path starts with a slash, so the split yields an empty first part: "/<token>/Talk.htm"
    // gives "", the token and "Talk.htm", which are 3 parts. The token is therefore parts[1] and
    // the page name parts[2].
    const QStringList parts = u.path().split(QLatin1Char('/'));
    EXPECT_EQ(parts.size(), 3) << url;
    // The size check above is an EXPECT and lets the function go on, so this guard keeps the
    // indexes in range when the path has another shape. ASSERT cannot be used here because the
    // function returns a value.
    if (parts.size() == 3) {
        EXPECT_EQ(parts[1].size(), 32) << url;
        EXPECT_EQ(parts[2], name) << url;
        // What the shell is asked to open must not contain the token. It would otherwise appear in
        // the arguments of the browser's command.
        EXPECT_EQ(opened.find(parts[1].toStdString()), std::string::npos) << opened;
    }
    return url;
}

// The page is looked up again at each click from what the boxes hold then: the output folder, the
// base name and ".htm". No path is remembered from the conversion, and the test shows this by
// changing the boxes between clicks.
TEST_F(InputsTest, ViewOpensThePageNamedByTheOutputBoxAndTheBaseName) {
    // Ruffle's folder among the program's data, which the preview server needs.
    fs::create_directories(program / "ruffle");
    // Without this file's folder the view command reports a problem and opens nothing, as the next
    // test shows.
    WriteFile(program / "ruffle/ruffle.js", "// player");
    auto window = MakeWindow();
    FillValidInputs(*window);  // Talk.ppt into out
    EXPECT_EQ(window->BaseName, QStringLiteral("Talk"));
    const std::string page = data / "out/Talk.htm";
    WriteFile(page, "<html>");
    // No conversion runs in this test. The page is written by hand and the commands are enabled by
    // hand, which is the state that viewing needs.
    window->EnableResultCommands();
    window->cmdViewRtf->click();
    ASSERT_EQ(opener.requests.size(), 1u) << messages.messages.join("\n").toStdString();
    // The browser gets the page through the preview server, which adds Ruffle to it.
    const std::string first = ExpectPreviewOf(opener.requests[0].file, QStringLiteral("Talk.htm"));
    EXPECT_EQ(opener.requests[0].owner, ui::HandleOf(window.get()));
    EXPECT_EQ(opener.requests[0].show, ui::kShowNormal);
    EXPECT_TRUE(messages.messages.isEmpty());

    // The output folder changed after the conversion: the page of the new folder, as the
    // folder command follows the box too (the page of the earlier folder was opened before).
    fs::create_directory(data / "other");
    // The page has the same name as the one in the first folder, so only the folder can make the
    // two preview addresses differ.
    WriteFile(data / "other/Talk.htm", "<html>");
    window->txtOutput->setText(QString::fromStdString(data / "other"));
    window->cmdViewRtf->click();
    window->cmdOpenFolder->click();
    // One request from the first view, one from the second view and one from the folder command,
    // in that order.
    ASSERT_EQ(opener.requests.size(), 3u);
    // Both addresses end in Talk.htm, so the difference has to come from the token or the port. An
    // unchanged address would mean that the second click still showed the first folder's page.
    EXPECT_NE(ExpectPreviewOf(opener.requests[1].file, QStringLiteral("Talk.htm")), first)
        << "a token for each folder";
    EXPECT_EQ(opener.requests[2].file, data / "other");

    // No such page (a folder without one, a page removed since, a presentation not converted
    // into that folder, an empty presentation box): a message names the path and nothing is
    // opened.
    const struct {
        // The expected path is the output text, a slash, the base name and ".htm", joined as
        // written. "out/.." is not resolved, "Notes.final.ppt" is cut at its first dot to "Notes",
        // and an empty presentation box leaves just ".htm".
        std::string output;
        std::string presentation;
        std::string path;
    } missing[] = {
        {data / "out/..", data / "Talk.ppt", data / "out/../Talk.htm"},
        {data / "other", data / "Notes.final.ppt", data / "other/Notes.htm"},
        {data / "other", "", data / "other/.htm"},
    };
    for (const auto& c : missing) {
        // Cleared in each round, so that the comparison below sees the message of this click
        // alone.
        messages.messages.clear();
        window->txtOutput->setText(QString::fromStdString(c.output));
        // Setting the text is enough to change the base name; no pick is needed. The second row
        // depends on this, since its message must name Notes.htm and not Talk.htm.
        window->txtHelpFile->setText(QString::fromStdString(c.presentation));
        window->cmdViewRtf->click();
        EXPECT_EQ(messages.messages, QStringList{QString::fromStdString("The page \"" + c.path +
                                                                        "\" does not exist.")});
    }
    // The output box still holds "other" from the last row above. With the presentation set back
    // to Talk.ppt, the click asks for a page that was opened earlier in this test and is now gone,
    // so an earlier success must not be reused.
    fs::remove(data / "other/Talk.htm");
    messages.messages.clear();
    window->txtHelpFile->setText(QString::fromStdString(data / "Talk.ppt"));
    window->cmdViewRtf->click();
    EXPECT_EQ(messages.messages.size(), 1);
    // Still the 3 requests from before the loop, which covers the three rows and the removed page
    // together: none of those clicks reached the shell.
    EXPECT_EQ(opener.requests.size(), 3u);
}

// The page itself exists here, so the missing player folder is the only thing left to complain
// about. The message has to name that folder, which tells the user where the program looked.
TEST_F(InputsTest, ViewWithoutRuffleSaysWhyAndOpensNothing) {
    auto window = MakeWindow();
    FillValidInputs(*window);
    WriteFile(data / "out/Talk.htm", "<html>");
    window->EnableResultCommands();
    window->cmdViewRtf->click();
    EXPECT_TRUE(opener.requests.empty());
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith(QStringLiteral("The page cannot be shown: ")))
        << messages.messages[0].toStdString();
    EXPECT_TRUE(messages.messages[0].contains(QString::fromStdString(program / "ruffle")))
        << messages.messages[0].toStdString();
}

// The presentation box filled each way a person can, then a conversion's page in the output
// folder: "View SWF File" opens that page.
TEST_F(InputsTest, ViewOpensThePageTheConversionWroteHoweverTheBoxWasFilled) {
    // Created once before the loop, because the cases share the program folder. Each case still
    // gets a window of its own.
    fs::create_directories(program / "ruffle");
    WriteFile(program / "ruffle/ruffle.js", "// player");
    enum class Way { Typed, Picked, HandedOver, Dropped, TypedOverAPick };
    const struct {
        const char* name;
        Way way;
        const char* page;  // the page's name in the output folder
    } cases[] = {
        {"Quarterly review.ppt", Way::Typed, "Quarterly review.htm"},
        {"talk.final.pptx", Way::Picked, "talk.htm"},
        {"Plan.ODP", Way::HandedOver, "Plan.htm"},
        {"show.ppsx", Way::Dropped, "show.htm"},
        {"Second take.potx", Way::TypedOverAPick, "Second take.htm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opener.requests.clear();
        messages.messages.clear();
        // A new window for each case, so that a base name or a pick left by the case before cannot
        // make this one pass.
        auto window = ShownWindow();
        const std::string deck = data / c.name;
        const std::string out = data / "out";
        WriteFile(deck);
        fs::create_directories(out);
        // Filled before the presentation is entered. A pick proposes an output folder only when
        // the box is blank, so this one stays in place for each way of filling.
        window->txtOutput->setText(QString::fromStdString(out));
        switch (c.way) {
            case Way::Typed:
                window->txtHelpFile->setFocus();
                // Key by key, as opposed to setText, so the box passes through many partial names
                // and the base name has to be right after the last of them.
                QTest::keyClicks(window->txtHelpFile, QString::fromStdString(deck));
                break;
            case Way::Picked:
                // The driver has to be installed before the click: it runs while the dialog is
                // being shown, selects the file and presses Open.
                DriveOpenDialog(Choose(deck));
                window->cmdPick->click();
                break;
            case Way::HandedOver:
                app::TakeHandedOverPresentation(*window, messages, QString::fromStdString(deck));
                break;
            case Way::Dropped:
                EXPECT_EQ(
                    DragAndDrop(window->txtHelpFile, *DraggedFiles({QString::fromStdString(deck)})),
                    Qt::CopyAction);
                break;
            case Way::TypedOverAPick:
                // A pick of First.ppt comes first, then Ctrl+A and typing replace it. The view
                // must follow the typed name, Second take, and not the name that the pick left
                // behind.
                WriteFile(data / "First.ppt");
                DriveOpenDialog(Choose(data / "First.ppt"));
                window->cmdPick->click();
                window->txtHelpFile->setFocus();
                QTest::keyClick(window->txtHelpFile, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(window->txtHelpFile, QString::fromStdString(deck));
                break;
        }
        ASSERT_EQ(window->txtHelpFile->text().toStdString(), deck);
        // What the conversion writes from these boxes.
        const std::string page = convert::PlayerPagePath(deck, out);
        // Ties the table to the conversion's own naming. For "talk.final.pptx" both must give
        // "talk.htm" in the output folder; if the two rules drifted apart, the view would look for
        // a page the conversion does not write.
        ASSERT_EQ(page, out + "/" + c.page);
        WriteFile(page, "<html>");
        window->EnableResultCommands();
        window->cmdViewRtf->click();
        EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
        ASSERT_EQ(opener.requests.size(), 1u);
        ExpectPreviewOf(opener.requests[0].file, QString::fromUtf8(c.page));
        fs::remove(page);
    }
}

// Adds a way to bring the window to a given step, including the state after a conversion without
// running one. The tests below use it to show what a file from outside resets and what a refused
// one leaves alone.
class FromOutsideTest : public InputsTest {
  protected:
    // A window on `step` with valid boxes (Talk.ppt into out); on the last step after a
    // completed conversion, as the conversion leaves it.
    std::unique_ptr<app::frmMain> WindowOnStep(int step) {
        // The window is shown and active before anything else, because the tests check the
        // visibility of its parts and a child of a hidden window counts as not visible.
        auto window = ShownWindow();
        FillValidInputs(*window);
        while (window->CurrentStep < step)
            window->cmdNext->click();
        EXPECT_EQ(window->CurrentStep, step);
        // Reaching the last step alone leaves the result commands disabled. The caption, the
        // commands and the progress bar are set here so that the tests can see each of them being
        // reset or kept.
        if (step == 2) {
            window->SetStageCaption("Convert complete!");
            window->EnableResultCommands();
            window->prgConvert->setVisible(true);
        }
        return window;
    }
};

// Whatever step the window is on, an accepted presentation brings it back to step 0 with the
// result commands disabled, since the earlier results no longer belong to the file in the box. The
// output folder is kept unless its box was blank.
TEST_F(FromOutsideTest, ADroppedOrHandedOverPresentationIsAPickOnTheFirstStep) {
    enum class Way { Dropped, HandedOver };
    const QString firstCaption = QStringLiteral(" Select PowerPoint file and output folder");
    const struct {
        const char* label;
        Way way;
        int step;
        const char* name;
        bool blankOutput;
        // The drop action is chosen from what the source offers: copy when it is among them, else
        // link. With move and link offered the answer is link. The two rows that are handed over
        // leave both fields empty, as no drag takes place.
        Qt::DropActions offered;
        Qt::DropAction taken;
    } cases[] = {
        {"dropped on the first step, output proposed", Way::Dropped, 0, "Quarterly review.pptx",
         true, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction},
        {"dropped on the second step", Way::Dropped, 1, "talk.ODP", false,
         Qt::CopyAction | Qt::MoveAction, Qt::CopyAction},
        {"dropped after a conversion, offered as a link", Way::Dropped, 2, "Deck.final.ppt", false,
         Qt::MoveAction | Qt::LinkAction, Qt::LinkAction},
        {"handed over on the second step", Way::HandedOver, 1, "Plan.pps", false, {}, {}},
        {"handed over after a conversion", Way::HandedOver, 2, "Plan.pot", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        messages.messages.clear();
        auto window = WindowOnStep(c.step);
        if (c.blankOutput)
            window->txtOutput->clear();
        // Read after the box may have been cleared, so for the kept case it is the folder that
        // must still be there at the end.
        const QString output = window->txtOutput->text();
        // A folder other than the output folder. The proposal for a blank box is the
        // presentation's own folder, and this keeps the two apart.
        fs::create_directories(data / "in");
        const QString deck = QString::fromStdString(data / "in/" + c.name);
        WriteFile(deck.toStdString());
        if (c.way == Way::Dropped) {
            // Over a box, over the banner, over the commands: the window takes it.
            QWidget* over = c.step == 0   ? static_cast<QWidget*>(window->txtHelpFile)
                            : c.step == 1 ? static_cast<QWidget*>(window->lblStage)
                                          : static_cast<QWidget*>(window->cmdViewRtf);
            EXPECT_EQ(DragAndDrop(over, *DraggedFiles({deck}), c.offered), c.taken);
        } else {
            app::TakeHandedOverPresentation(*window, messages, deck);
        }
        // From here on the checks are the same for the five rows: how the file arrived and from
        // which step must make no difference to the state it leaves.
        EXPECT_EQ(window->txtHelpFile->text(), deck);
        EXPECT_EQ(window->BaseName,
                  QString::fromStdString(support::BaseNameOfPath(deck.toStdString())));
        EXPECT_EQ(window->txtOutput->text(),
                  c.blankOutput ? QString::fromStdString(data / "in") : output);
        EXPECT_EQ(window->CurrentStep, 0);
        EXPECT_TRUE(window->picTab[0]->isVisible());
        EXPECT_FALSE(window->picTab[1]->isVisible());
        EXPECT_FALSE(window->picTab[2]->isVisible());
        EXPECT_EQ(window->lblStage->text(), firstCaption);
        EXPECT_FALSE(window->cmdBack->isEnabled());
        EXPECT_TRUE(window->cmdNext->isEnabled());
        EXPECT_FALSE(window->cmdViewRtf->isEnabled());
        EXPECT_FALSE(window->cmdOpenFolder->isEnabled());
        // Only the rows that start on the last step had the bar made visible, and there the pick
        // has to hide it again.
        EXPECT_FALSE(window->prgConvert->isVisible());
        EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    }
}

// A refusal is shown by the drag's answer alone: the boxes, the step, the caption and the commands
// stay as they were, and no message appears.
TEST_F(FromOutsideTest, AnythingElseDroppedIsRefusedAndChangesNothing) {
    fs::create_directories(data / "slides");
    // A folder whose name ends like a presentation's. It shows that the extension is not enough
    // and that the path must be a file.
    fs::create_directories(data / "folder.ppt");
    // The row with gone.pptx further down is not created here, which is its point: a well-formed
    // name without a file behind it.
    for (const char* name : {"a.ppt", "b.odp", "notes.txt", "deck.ppt.txt", "pptx"})
        WriteFile(data / name);
    const auto files = [this](std::initializer_list<const char*> names) {
        QStringList paths;
        for (const char* name : names)
            paths << QString::fromStdString(data / name);
        return DraggedFiles(paths);
    };
    const auto web = [] {
        auto mime = std::make_unique<QMimeData>();
        // The address ends in .ppt but is not a local file, so the ending must not be enough to
        // accept it.
        mime->setUrls({QUrl(QStringLiteral("https://example.org/talk.ppt"))});
        return mime;
    };
    const auto textOnly = [this] {
        auto mime = std::make_unique<QMimeData>();
        // The path of an existing presentation, but as plain text and without a URL. The same file
        // given as a URL would be taken.
        mime->setText(QString::fromStdString(data / "a.ppt"));
        return mime;
    };
    const Qt::DropActions any = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    const struct {
        const char* label;
        // The mime data is owned by the row, since it cannot be copied, and it is dropped twice,
        // once for each widget in the inner loop.
        std::unique_ptr<QMimeData> data;
        Qt::DropActions offered;
    } cases[] = {
        {"a folder", files({"slides"}), any},
        {"a folder named like a presentation", files({"folder.ppt"}), any},
        {"two presentations", files({"a.ppt", "b.odp"}), any},
        {"a text file", files({"notes.txt"}), any},
        {"a presentation's name with another extension", files({"deck.ppt.txt"}), any},
        {"a file named like an extension", files({"pptx"}), any},
        {"a presentation that is gone", files({"gone.pptx"}), any},
        {"a web address", web(), any},
        {"a name as text", textOnly(), any},
        {"a presentation offered only to be moved", files({"a.ppt"}), Qt::MoveAction},
    };
    // One window serves the whole table. Because no row may change anything, a change made by one
    // of them also shows up in the rows after it.
    auto window = WindowOnStep(2);
    const QString presentation = window->txtHelpFile->text();
    const QString output = window->txtOutput->text();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (QWidget* over :
             {static_cast<QWidget*>(window->picWizard), static_cast<QWidget*>(window->cmdCreate)}) {
            EXPECT_EQ(DragAndDrop(over, *c.data, c.offered, /*dropAnyway=*/true), Qt::IgnoreAction);
        }
        EXPECT_EQ(window->txtHelpFile->text(), presentation);
        EXPECT_EQ(window->BaseName, QStringLiteral("Talk"));
        EXPECT_EQ(window->txtOutput->text(), output);
        EXPECT_EQ(window->CurrentStep, 2);
        EXPECT_EQ(window->lblStage->text(), QStringLiteral("Convert complete!"));
        EXPECT_TRUE(window->cmdViewRtf->isEnabled());
        EXPECT_TRUE(window->cmdOpenFolder->isEnabled());
    }
    // Nor is a presentation dropped while a dialog of the window is open.
    {
        QDialog dialog(window.get());
        dialog.setModal(true);
        dialog.show();
        // Waits until the application reports a modal widget. A drop made before that would be
        // judged as if no dialog were open.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        // This file alone would be accepted without the dialog, so the refusal can come only from
        // the dialog being open.
        EXPECT_EQ(DragAndDrop(window->picWizard, *files({"a.ppt"})), Qt::IgnoreAction);
        EXPECT_EQ(window->txtHelpFile->text(), presentation);
        EXPECT_EQ(window->CurrentStep, 2);
    }
    // The boxes take no drop of their own: a name dragged onto a box is not typed into it.
    window->cmdBack->click();
    window->cmdBack->click();
    for (QLineEdit* box : {window->txtHelpFile, window->txtOutput}) {
        // A line edit takes dropped text by default. Had the boxes kept that, the file's name
        // would be inserted into them and the texts compared below would change.
        EXPECT_EQ(DragAndDrop(box, *files({"notes.txt"})), Qt::IgnoreAction);
        EXPECT_EQ(window->txtHelpFile->text(), presentation);
        EXPECT_EQ(window->txtOutput->text(), output);
    }
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
}

}  // namespace
}  // namespace tevrano::test
