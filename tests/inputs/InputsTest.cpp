// The wizard's inputs and pickers: the presentation and the output folder picked through the
// real dialogs of the shell layer, the filters and columns of the file list, the speed box.
#include "InputsTest.h"

namespace tevrano::test {
namespace {

namespace fs = std::filesystem;
using ui::FolderDialogControl;

TEST_F(InputsTest, PickingAPresentationFillsTheBoxesAndDisablesTheResultCommands) {
    auto window = MakeWindow();
    // Several dots, to show that the base name ends at the first one: "Talk", not
    // "Talk.final.old".
    const std::string talk = data / "Talk.final.old.ppt";
    WriteFile(talk);
    // Enabled first, so that finding them disabled below proves that the pick did it.
    window->EnableResultCommands();
    // The driver has to be set before the click: the click returns only when the dialog is closed,
    // and the results are read right after it.
    DriveOpenDialog(Choose(talk));
    window->cmdPick->click();

    EXPECT_EQ(seen.shown, 1);
    EXPECT_EQ(seen.title, QStringLiteral("Select Windows Help File:"));
    EXPECT_EQ(seen.directory, QDir::homePath());
    EXPECT_EQ(seen.filters, kFilters);
    EXPECT_EQ(seen.selectedFilter, QStringLiteral("PowerPoint Files (*.PPT)"));
    EXPECT_TRUE(seen.hideDetails);
    EXPECT_TRUE(seen.nonNative);
    EXPECT_EQ(seen.mode, QFileDialog::AnyFile);
    EXPECT_EQ(seen.accept, QFileDialog::AcceptOpen);
    EXPECT_EQ(seen.parent, window.get());

    EXPECT_EQ(window->txtHelpFile->text().toStdString(), talk);
    EXPECT_EQ(window->BaseName, QStringLiteral("Talk"));
    // The output box was empty, so it takes the folder of the picked presentation.
    EXPECT_EQ(window->txtOutput->text(), data.q());
    EXPECT_FALSE(window->cmdViewRtf->isEnabled());
    EXPECT_FALSE(window->cmdOpenFolder->isEnabled());
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(InputsTest, AFilledOutputBoxIsKeptAndABlankOneIsReplaced) {
    auto window = MakeWindow();
    fs::create_directory(data / "sub");
    const std::string first = data / "sub/deck";  // no dot: the whole name
    WriteFile(first);
    // Blanks count only when deciding whether the box is empty: three spaces are replaced, while "
    // x " is kept with its spaces and not trimmed.
    const struct {
        QString output;
        QString expected;
    } cases[] = {
        {QStringLiteral("/kept/as/is"), QStringLiteral("/kept/as/is")},
        {QStringLiteral("   "), QString::fromStdString(data / "sub")},
        {QString(), QString::fromStdString(data / "sub")},
        {QStringLiteral(" x "), QStringLiteral(" x ")},
    };
    for (const auto& c : cases) {
        // One window serves all cases, so the box is set anew each time; otherwise the folder
        // filled in by an earlier pick would count as the user's text.
        window->txtOutput->setText(c.output);
        DriveOpenDialog(Choose(first));
        window->cmdPick->click();
        EXPECT_EQ(window->txtOutput->text(), c.expected) << c.output.toStdString();
        EXPECT_EQ(window->BaseName, QStringLiteral("deck"));
    }
}

TEST_F(InputsTest, CancellingThePickChangesNothingButTheResultCommands) {
    auto window = MakeWindow();
    const std::string talk = data / "Talk.ppt";
    WriteFile(talk);
    // A first, successful pick sets the base name to "Talk", so that the cancelled one has an old
    // value to change.
    DriveOpenDialog(Choose(talk));
    window->cmdPick->click();
    window->txtHelpFile->setText(QStringLiteral("/typed/by hand.ppt"));
    window->txtOutput->setText(QString());
    // The first pick disabled the commands; they are enabled again to see what the cancelled pick
    // does to them.
    window->EnableResultCommands();

    DriveOpenDialog(Cancel);
    window->cmdPick->click();
    // Two dialogs in all, so the second click really opened one and its cancelling is what is
    // tested.
    EXPECT_EQ(seen.shown, 2);
    EXPECT_EQ(window->txtHelpFile->text(), QStringLiteral("/typed/by hand.ppt"));
    EXPECT_EQ(window->txtOutput->text(), QString());
    // The name comes from the text in the box, "/typed/by hand.ppt", and not from the last file
    // picked, even though the dialog was cancelled.
    EXPECT_EQ(window->BaseName, QStringLiteral("by hand")) << "it follows the box";
    EXPECT_FALSE(window->cmdViewRtf->isEnabled());
    EXPECT_FALSE(window->cmdOpenFolder->isEnabled());
}

TEST_F(InputsTest, ATypedNameNeedNotExistButItsFolderMust) {
    auto window = MakeWindow();
    // A name in an existing folder is taken as it is.
    DriveOpenDialog([&](QFileDialog& dialog) {
        // The dialog is moved to the existing folder first, and "planned.ppt" is then given as a
        // bare name. The file is never created.
        dialog.setDirectory(data.q());
        dialog.selectFile(QStringLiteral("planned.ppt"));
        PressOpen(dialog);
    });
    window->cmdPick->click();
    EXPECT_EQ(window->txtHelpFile->text().toStdString(), data / "planned.ppt");

    // A name in a missing folder is refused with a warning and the dialog stays open.
    bool stillOpen = false;
    QString warning;
    DriveOpenDialog([&](QFileDialog& dialog) {
        // Neither the folder "missing" nor the file exists; the path is refused for its folder.
        dialog.selectFile(QString::fromStdString(data / "missing/talk.ppt"));
        PressOpen(dialog);
        // Read before the dialog is rejected below, since afterwards it would be hidden in any
        // case.
        stillOpen = dialog.isVisible();
        // The warning is looked up as a child of the dialog. If there is none, the text stays
        // empty and the comparison after the click fails.
        if (auto* box = dialog.findChild<QMessageBox*>()) {
            warning = box->text();
            box->close();
        }
        // The refused dialog is still open, and the click below cannot return until it is closed.
        dialog.reject();
    });
    window->cmdPick->click();
    EXPECT_TRUE(stillOpen);
    // The warning names just the file, "talk.ppt", without the path that was entered.
    EXPECT_EQ(warning, QString::fromUtf8(ui::kPathMissingWarning).arg("talk.ppt"));
    // The box still has the name from the first pick, so the refused one left no trace.
    EXPECT_EQ(window->txtHelpFile->text().toStdString(), data / "planned.ppt");
}

TEST_F(InputsTest, EachFilterShowsItsFilesWhateverTheCaseOfTheirExtension) {
    auto window = MakeWindow();
    // Three spellings of .ppt and mixed case among the others test the matching. "k.ppt.bak" has
    // .ppt in the middle only and "l" has no extension, so both belong to the last filter alone.
    for (const char* name : {"a.ppt", "B.PPT", "c.Ppt", "d.txt", "e.pptx", "f.PPSX", "g.pps",
                             "h.pot", "i.potx", "j.odp", "k.ppt.bak", "l"})
        WriteFile(data / name);
    // Each list extends the one before, giving 3, 9 and 12 names. They must stay in the order of
    // the dialog's filters, because they are compared by index.
    const QStringList powerPoint = {"B.PPT", "a.ppt", "c.Ppt"};
    const QStringList presentations =
        powerPoint + QStringList{"e.pptx", "f.PPSX", "g.pps", "h.pot", "i.potx", "j.odp"};
    const QStringList all = presentations + QStringList{"d.txt", "k.ppt.bak", "l"};
    const QStringList expected[] = {powerPoint, presentations, all};
    QList<QStringList> shown;
    DriveOpenDialog([&](QFileDialog& dialog) {
        // The model and the list are parts of Qt's own dialog, found by class and object name; a
        // native dialog would not have them.
        auto* model = dialog.findChild<QFileSystemModel*>();
        auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
        // The spy has to exist before the folder is set, or the signal could pass unnoticed.
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        dialog.setDirectory(data.q());
        // The wait succeeds on a new signal only. If the folder was listed before the wait began,
        // it runs out, and the rows already there count instead.
        EXPECT_TRUE(loaded.wait(3000) || model->rowCount(list->rootIndex()) > 0);
        for (const QString& filter : dialog.nameFilters()) {
            dialog.selectNameFilter(filter);
            // Runs the event loop for a moment so that the new filter reaches the list before it
            // is read.
            QTest::qWait(50);
            QStringList names;
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row) {
                const QModelIndex index = list->model()->index(row, 0, root);
                // A file that does not match may be hidden or merely greyed out; either way it
                // cannot be chosen, so only visible and enabled rows count.
                if ((index.flags() & Qt::ItemIsEnabled) && !list->isRowHidden(row))
                    names << index.data().toString();
            }
            names.sort();
            shown << names;
        }
        dialog.reject();
    });
    window->cmdPick->click();
    // Stops here if the driver did not run or the number of filters changed, since the loop below
    // reads three elements.
    ASSERT_EQ(shown.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QStringList want = expected[i];
        // Both sides are sorted by the same rule, so neither the view's order nor the place of
        // capitals matters.
        want.sort();
        EXPECT_EQ(shown[i], want) << kFilters[i].toStdString();
    }
}

// The detail view of the file list: every cell shows its whole text (Qt's own widths cut the
// size, the type and the date: "85....KiB"), whether the folder is listed on entering it or
// was listed already, while its path was typed into the name box. (A name too long for the
// screen stays cut.)
TEST_F(InputsTest, TheFileListShowsEveryColumnWhole) {
    auto window = ShownWindow();
    // The sizes are chosen for long texts in the size column: 87,000 and 1,234,567 bytes, against
    // a single byte for the .odp file.
    WriteFile(data / "Quarterly review 2026.pptx", std::string(87'000, 'x'));
    WriteFile(data / "Board meeting.ppt", std::string(1'234'567, 'x'));
    WriteFile(data / "notes.odp", "x");
    fs::create_directory(data / "Old talks");
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "entered");
        QStringList cut;
        int rows = 0;
        DriveOpenDialog([&](QFileDialog& dialog) {
            // The filter for all presentation types lets the .pptx, .ppt and .odp files through
            // together, so every row is there to be measured.
            dialog.selectNameFilter(kFilters[1]);
            auto* model = dialog.findChild<QFileSystemModel*>();
            auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(tree, nullptr);
            ASSERT_NE(name, nullptr);
            dialog.setViewMode(QFileDialog::Detail);
            QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
            if (typed) {
                // Typing the path with its closing slash makes the name box list the folder while
                // the dialog is still elsewhere. Entering it afterwards finds it already loaded,
                // so no new loading signal may come to trigger a resize.
                QTest::keyClicks(name, data.q() + QStringLiteral("/"));
                EXPECT_TRUE(loaded.wait(3000));  // the name box's completion lists it
                QTest::qWait(100);
                dialog.setDirectory(data.q());  // as the Enter key then does
            } else {
                dialog.setDirectory(data.q());
                EXPECT_TRUE(loaded.wait(3000));
            }
            QTest::qWait(200);  // the sizes follow the listing
            const QModelIndex root = tree->rootIndex();
            EXPECT_EQ(model->filePath(root), data.q());
            // Kept outside the driver, so that the count can be checked after the dialog is gone.
            rows = tree->model()->rowCount(root);
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < tree->model()->columnCount(root); ++column) {
                    const QModelIndex index = tree->model()->index(row, column, root);
                    // Hidden columns and rows show no text that could be cut.
                    if (tree->isColumnHidden(column) || tree->isRowHidden(row, root))
                        continue;
                    // The hint is the width the cell needs for its whole text; a narrower column
                    // would shorten it with dots.
                    if (tree->sizeHintForIndex(index).width() > tree->columnWidth(column))
                        cut << index.data().toString();
                }
            }
            dialog.reject();
        });
        window->cmdPick->click();
        // Three files and the folder "Old talks". Without this count, an empty listing would pass
        // the check for cut cells.
        EXPECT_EQ(rows, 4);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(" | ").toStdString();
    }
}

TEST_F(InputsTest, FolderPickerStartsAtTheOutputBoxOrHomeAndTakesTheChoice) {
    auto window = MakeWindow();
    const std::string out = data / "out";
    const std::string chosen = data / "chosen";
    fs::create_directory(out);
    fs::create_directory(chosen);
    // An empty or blank box starts the dialog at home, and a folder that exists starts it there.
    // Each case resets the box, which the previous one left at the chosen folder.
    const struct {
        QString box;
        std::string start;
    } cases[] = {
        {QString(), std::getenv("HOME")},
        {QStringLiteral("  "), std::getenv("HOME")},
        {QString::fromStdString(out), out},
    };
    for (const auto& c : cases) {
        window->txtOutput->setText(c.box);
        std::string shownFolder;
        QWidget* parent = nullptr;
        // Starts as true so that the check below fails if the driver never ran.
        bool okInComputer = true;
        ui::SetFolderDialogDriver([&](FolderDialogControl& dialog) {
            shownFolder = dialog.ShownFolder();
            parent = dialog.Widget()->parentWidget();
            dialog.OpenComputer();  // file-system folders only: OK is refused there
            okInComputer = dialog.OkEnabled();
            // Leaves the place where OK was refused; pressing it works again once a real folder is
            // open.
            dialog.Open(chosen);
            dialog.PressOk();
        });
        window->cmdPickDirectory->click();
        EXPECT_EQ(shownFolder, c.start);
        EXPECT_EQ(parent, window.get());
        EXPECT_FALSE(okInComputer);
        EXPECT_EQ(window->txtOutput->text().toStdString(), chosen);
    }
}

TEST_F(InputsTest, CancelledFolderPickLeavesTheBoxAndTheResultCommandsAlone) {
    auto window = MakeWindow();
    // A relative name with no such folder behind it, which the cancelled dialog must not tidy up
    // or replace.
    window->txtOutput->setText(QStringLiteral("relative/name"));
    window->EnableResultCommands();
    // A value no dialog would report, so the comparison with the home folder also proves that one
    // was shown.
    std::string shownFolder = "none";
    ui::SetFolderDialogDriver([&](FolderDialogControl& dialog) {
        shownFolder = dialog.ShownFolder();
        dialog.PressCancel();
    });
    window->cmdPickDirectory->click();
    // A start folder that does not exist: no preselection, the dialog opens at home.
    EXPECT_EQ(shownFolder, std::getenv("HOME"));
    EXPECT_EQ(window->txtOutput->text(), QStringLiteral("relative/name"));
    // Here the commands stay enabled, unlike after picking a presentation, where even cancelling
    // disables them.
    EXPECT_TRUE(window->cmdViewRtf->isEnabled());
    EXPECT_TRUE(window->cmdOpenFolder->isEnabled());
    EXPECT_TRUE(messages.messages.isEmpty());

    // Choosing a folder keeps the result commands enabled too.
    ui::SetFolderDialogDriver([&](FolderDialogControl& dialog) {
        dialog.Open(data.str());
        dialog.PressOk();
    });
    window->cmdPickDirectory->click();
    EXPECT_EQ(window->txtOutput->text(), data.q());
    EXPECT_TRUE(window->cmdOpenFolder->isEnabled());
}

TEST_F(InputsTest, AnUnresolvableStartFolderIsReportedAndChangesNothing) {
    auto window = MakeWindow();
    // The working folder belongs to the whole process, so it is saved here and restored before the
    // checks.
    const fs::path before = fs::current_path();
    const std::string gone = data / "gone";
    fs::create_directory(gone);
    fs::current_path(gone);
    // The process still stands in the removed folder. Making "relative" absolute needs the path of
    // the working folder, which no longer exists, so the lookup fails with the system's error text
    // expected below.
    fs::remove(gone);  // a relative start folder can no longer be resolved
    window->txtOutput->setText(QStringLiteral("relative"));
    bool shown = false;
    // No dialog is expected; the driver is there to notice one and close it, as an open dialog
    // would hold up the test.
    ui::SetFolderDialogDriver([&](FolderDialogControl& dialog) {
        shown = true;
        dialog.PressCancel();
    });
    window->cmdPickDirectory->click();
    fs::current_path(before);
    EXPECT_FALSE(shown);
    EXPECT_EQ(messages.messages, QStringList{"No such file or directory"});
    EXPECT_EQ(window->txtOutput->text(), QStringLiteral("relative"));
}

TEST(SpeedRule, VerdictsOfTheSpeedText) {
    // The edges fit rounding to the nearest whole number, halves to the even one, before comparing
    // with 20 and 90: 19.5 gives 20 and 90.5 gives 90, both accepted, while 19.4 gives 19 and 90.6
    // gives 91. Rounding halves up would turn 90.5 into 91 and refuse it.
    const struct {
        const char* text;
        // The whole text must be a decimal number, apart from blanks around it: "5e" and "50 fps"
        // fail although they begin with one, and so does "0x32", which is 50 in hexadecimal.
        // Numbers too large are out of range, not malformed: 4294967346 is 2^32 + 50 and would
        // pass as 50 if cut to 32 bits.
        convert::SpeedVerdict verdict;
    } cases[] = {
        {"50", convert::SpeedVerdict::Accepted},
        {" 20 ", convert::SpeedVerdict::Accepted},
        {"19.5", convert::SpeedVerdict::Accepted},
        {"90.5", convert::SpeedVerdict::Accepted},
        {"20.5", convert::SpeedVerdict::Accepted},
        {"+2e1", convert::SpeedVerdict::Accepted},
        {"4.5E1", convert::SpeedVerdict::Accepted},
        {"90.", convert::SpeedVerdict::Accepted},
        {"90.6", convert::SpeedVerdict::OutOfRange},
        {"19.4", convert::SpeedVerdict::OutOfRange},
        {"10", convert::SpeedVerdict::OutOfRange},
        {"-50", convert::SpeedVerdict::OutOfRange},
        {"1e999", convert::SpeedVerdict::OutOfRange},
        {"4294967346", convert::SpeedVerdict::OutOfRange},
        {"", convert::SpeedVerdict::NotANumber},
        {"abc", convert::SpeedVerdict::NotANumber},
        {"   ", convert::SpeedVerdict::NotANumber},
        {"5e", convert::SpeedVerdict::NotANumber},
        {".", convert::SpeedVerdict::NotANumber},
        {"50 fps", convert::SpeedVerdict::NotANumber},
        {"- 50", convert::SpeedVerdict::NotANumber},
        {"0x32", convert::SpeedVerdict::NotANumber},
        {"50;system('x')", convert::SpeedVerdict::NotANumber},
    };
    // The quotes in the failure message make the empty and the blank texts visible.
    for (const auto& c : cases)
        EXPECT_EQ(convert::CheckSpeedText(c.text), c.verdict) << '"' << c.text << '"';
}

TEST_F(InputsTest, SpeedCheckMessagesAndTheResetToTen) {
    auto window = ShownWindow();
    FillValidInputs(*window);
    window->cmdNext->click();
    // The speed box is on the second step, index 1; without reaching it the rest would test
    // nothing.
    ASSERT_EQ(window->CurrentStep, 1);
    const struct {
        const char* text;
        const char* message;  // nullptr: accepted, text unchanged
    } cases[] = {
        {" 19.5", nullptr},
        {"90.5 ", nullptr},
        {"90.6", "Please input number between 20-90!"},
        {"19.4", "Please input number between 20-90!"},
        {"letters", "Please input number!"},
        {"", "Please input number!"},
    };
    for (const auto& c : cases) {
        messages.messages.clear();
        window->txtT->setText(QString::fromLatin1(c.text));
        // Focus is moved elsewhere first, so that finding it in the speed box afterwards shows
        // that the refusal brought it back.
        window->cmdCancel->setFocus();
        // The handler is called directly and its result read; the test after this one goes through
        // real key presses.
        const bool accepted = window->txtT_LostFocus();
        EXPECT_EQ(accepted, c.message == nullptr) << c.text;
        if (c.message == nullptr) {
            EXPECT_TRUE(messages.messages.isEmpty());
            // An accepted text stays exactly as typed, blanks included: " 19.5" becomes neither
            // "19.5" nor "20".
            EXPECT_EQ(window->txtT->text(), QString::fromLatin1(c.text));
        } else {
            EXPECT_EQ(messages.messages, QStringList{QString::fromLatin1(c.message)});
            // The reset value 10 is itself below 20, so leaving the box again without editing is
            // refused again.
            EXPECT_EQ(window->txtT->text(), QStringLiteral("10"));
            EXPECT_TRUE(window->txtT->hasFocus());
        }
    }
}

TEST_F(InputsTest, LeavingTheSpeedBoxChecksItAndKeepsTheUserThere) {
    auto window = ShownWindow();
    FillValidInputs(*window);
    window->cmdNext->click();
    window->txtT->setFocus();
    // Selects the whole text, so that the typed letters replace it instead of being added to it.
    QTest::keyClick(window->txtT, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window->txtT, "abc");
    QTest::keyClick(window->txtT, Qt::Key_Tab);
    // The message may come after the key press has been handled, so the test waits up to two
    // seconds for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.messages.isEmpty(); }, 2000));
    EXPECT_EQ(messages.messages, QStringList{"Please input number!"});
    EXPECT_EQ(window->txtT->text(), QStringLiteral("10"));
    EXPECT_EQ(QApplication::focusWidget(), window->txtT);

    // Leaving again without editing: the range message, and back into the box.
    QTest::keyClick(window->txtT, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.messages.size() == 2; }, 2000));
    // The box now holds 10, a number but below 20, so this time the range message appears and not
    // the one for letters.
    EXPECT_EQ(messages.messages.last(), QStringLiteral("Please input number between 20-90!"));
    EXPECT_EQ(QApplication::focusWidget(), window->txtT);
    EXPECT_EQ(window->CurrentStep, 1);

    // A good value leaves quietly.
    QTest::keyClick(window->txtT, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window->txtT, "35");
    QTest::keyClick(window->txtT, Qt::Key_Tab);
    QTest::qWait(50);
    // Still the two earlier messages: the pause before gave a late one time to appear.
    EXPECT_EQ(messages.messages.size(), 2);
    EXPECT_NE(QApplication::focusWidget(), window->txtT);
}

TEST_F(InputsTest, NoWayOffTheSecondStepSkipsTheSpeedCheck) {
    enum class Press { AltN, AltB, ClickNext, ClickBack };
    // Four ways off the step, each with a good and a bad speed, make eight runs. Each has a new
    // window, because a successful run leaves the step.
    for (const Press press : {Press::AltN, Press::AltB, Press::ClickNext, Press::ClickBack}) {
        SCOPED_TRACE(static_cast<int>(press));
        for (const bool good : {false, true}) {
            auto window = ShownWindow();
            FillValidInputs(*window);
            window->cmdNext->click();
            ASSERT_EQ(window->CurrentStep, 1);
            // The message list is shared by all the runs, so what came before must not count.
            messages.messages.clear();
            window->txtT->setFocus();
            // 30 lies within 20 to 90 and 95 above it. The text is set while the box has focus, so
            // no check has run on it before the press.
            window->txtT->setText(good ? QStringLiteral("30") : QStringLiteral("95"));
            switch (press) {
                case Press::AltN:
                    QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier);
                    break;
                case Press::AltB:
                    QTest::keyClick(window.get(), Qt::Key_B, Qt::AltModifier);
                    break;
                case Press::ClickNext:
                    QTest::mouseClick(window->cmdNext, Qt::LeftButton);
                    break;
                case Press::ClickBack:
                    QTest::mouseClick(window->cmdBack, Qt::LeftButton);
                    break;
            }
            // From step 1, Back leads to 0 and Next to 2.
            const int target = (press == Press::AltB || press == Press::ClickBack) ? 0 : 2;
            if (good) {
                // The step may change some time after the key press, so it is awaited and not read
                // at once.
                EXPECT_TRUE(QTest::qWaitFor([&] { return window->CurrentStep == target; }, 2000));
                EXPECT_TRUE(messages.messages.isEmpty());
            } else {
                QTest::qWait(300);  // past the access key's press animation
                EXPECT_EQ(window->CurrentStep, 1);
                // Exactly one message: losing focus and pressing the button must not each report
                // the same bad value.
                EXPECT_EQ(messages.messages, QStringList{"Please input number between 20-90!"});
                EXPECT_EQ(window->txtT->text(), QStringLiteral("10"));
                EXPECT_EQ(QApplication::focusWidget(), window->txtT);
                // The page itself must still be showing, not just the step number unchanged.
                EXPECT_TRUE(window->picTab[1]->isVisible());
            }
        }
    }
}

}  // namespace
}  // namespace tevrano::test
