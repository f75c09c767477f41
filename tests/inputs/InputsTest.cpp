// The wizard's inputs, pickers and result commands, driven through the real dialogs of the
// shell layer and a recording shell "open".
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "../support/OpeningPage.h"
#include "TestSupport.h"
#include "app/Startup.h"
#include "convert/PlayerPage.h"
#include "convert/SpeedRule.h"
#include "support/FileSystem.h"
#include "ui/FolderDialog.h"
#include "ui/OpenFileDialog.h"
#include "ui/ShellOpen.h"
#include "ui/Window.h"

namespace tevrano::test {
namespace {

namespace fs = std::filesystem;
using ui::FolderDialogControl;

// What the open-file dialog looked like when it was shown.
struct OpenDialogSeen {
    int shown = 0;
    QString title, directory, selectedFilter;
    QStringList filters;
    bool hideDetails = false, nonNative = false;
    QFileDialog::FileMode mode = QFileDialog::ExistingFiles;
    QFileDialog::AcceptMode accept = QFileDialog::AcceptSave;
    QWidget* parent = nullptr;
};

// The open-file dialog's filters; the dialog shows the text before the patterns.
const QStringList kFilters = {
    QStringLiteral("PowerPoint Files (*.PPT) (*.ppt)"),
    QStringLiteral("All presentations (*.ppt *.pptx *.pps *.ppsx *.pot *.potx *.odp)"),
    QStringLiteral("All files (*)")};

class InputsTest : public WindowTest {
  protected:
    void SetUp() override { ui::SetShellOpener(&opener); }
    void TearDown() override {
        ui::SetShellOpener(nullptr);
        ui::SetOpenFileDialogDriver({});
        ui::SetFolderDialogDriver({});
    }

    // Installs an open-file dialog driver that records the set-up and then runs `act`.
    void DriveOpenDialog(std::function<void(QFileDialog&)> act) {
        ui::SetOpenFileDialogDriver([this, act](QFileDialog& dialog) {
            ++seen.shown;
            seen.title = dialog.windowTitle();
            seen.directory = dialog.directory().absolutePath();
            seen.filters = dialog.nameFilters();
            seen.selectedFilter = dialog.selectedNameFilter();
            seen.hideDetails = dialog.testOption(QFileDialog::HideNameFilterDetails);
            seen.nonNative = dialog.testOption(QFileDialog::DontUseNativeDialog);
            seen.mode = dialog.fileMode();
            seen.accept = dialog.acceptMode();
            seen.parent = dialog.parentWidget();
            act(dialog);
        });
    }
    // Presses the dialog's Open button, as a person does.
    static void PressOpen(QFileDialog& dialog) {
        auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(box, nullptr);
        QPushButton* open = box->button(QDialogButtonBox::Open);
        ASSERT_NE(open, nullptr);
        open->click();
    }
    static std::function<void(QFileDialog&)> Choose(const std::string& path) {
        return [path](QFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(path));
            PressOpen(dialog);
        };
    }
    static void Cancel(QFileDialog& dialog) { dialog.reject(); }

    std::unique_ptr<app::frmMain> ShownWindow() {
        auto window = MakeWindow();
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }

    ui::RecordingShellOpener opener;
    OpenDialogSeen seen;
};

TEST_F(InputsTest, PickingAPresentationFillsTheBoxesAndDisablesTheResultCommands) {
    auto window = MakeWindow();
    const std::string talk = data / "Talk.final.old.ppt";
    WriteFile(talk);
    window->EnableResultCommands();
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
    DriveOpenDialog(Choose(talk));
    window->cmdPick->click();
    window->txtHelpFile->setText(QStringLiteral("/typed/by hand.ppt"));
    window->txtOutput->setText(QString());
    window->EnableResultCommands();

    DriveOpenDialog(Cancel);
    window->cmdPick->click();
    EXPECT_EQ(seen.shown, 2);
    EXPECT_EQ(window->txtHelpFile->text(), QStringLiteral("/typed/by hand.ppt"));
    EXPECT_EQ(window->txtOutput->text(), QString());
    EXPECT_EQ(window->BaseName, QStringLiteral("by hand")) << "it follows the box";
    EXPECT_FALSE(window->cmdViewRtf->isEnabled());
    EXPECT_FALSE(window->cmdOpenFolder->isEnabled());
}

TEST_F(InputsTest, ATypedNameNeedNotExistButItsFolderMust) {
    auto window = MakeWindow();
    // A name in an existing folder is taken as it is.
    DriveOpenDialog([&](QFileDialog& dialog) {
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
        dialog.selectFile(QString::fromStdString(data / "missing/talk.ppt"));
        PressOpen(dialog);
        stillOpen = dialog.isVisible();
        if (auto* box = dialog.findChild<QMessageBox*>()) {
            warning = box->text();
            box->close();
        }
        dialog.reject();
    });
    window->cmdPick->click();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(warning, QString::fromUtf8(ui::kPathMissingWarning).arg("talk.ppt"));
    EXPECT_EQ(window->txtHelpFile->text().toStdString(), data / "planned.ppt");
}

TEST_F(InputsTest, EachFilterShowsItsFilesWhateverTheCaseOfTheirExtension) {
    auto window = MakeWindow();
    for (const char* name : {"a.ppt", "B.PPT", "c.Ppt", "d.txt", "e.pptx", "f.PPSX", "g.pps",
                             "h.pot", "i.potx", "j.odp", "k.ppt.bak", "l"})
        WriteFile(data / name);
    const QStringList powerPoint = {"B.PPT", "a.ppt", "c.Ppt"};
    const QStringList presentations =
        powerPoint + QStringList{"e.pptx", "f.PPSX", "g.pps", "h.pot", "i.potx", "j.odp"};
    const QStringList all = presentations + QStringList{"d.txt", "k.ppt.bak", "l"};
    const QStringList expected[] = {powerPoint, presentations, all};
    QList<QStringList> shown;
    DriveOpenDialog([&](QFileDialog& dialog) {
        auto* model = dialog.findChild<QFileSystemModel*>();
        auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        dialog.setDirectory(data.q());
        EXPECT_TRUE(loaded.wait(3000) || model->rowCount(list->rootIndex()) > 0);
        for (const QString& filter : dialog.nameFilters()) {
            dialog.selectNameFilter(filter);
            QTest::qWait(50);
            QStringList names;
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row) {
                const QModelIndex index = list->model()->index(row, 0, root);
                if ((index.flags() & Qt::ItemIsEnabled) && !list->isRowHidden(row))
                    names << index.data().toString();
            }
            names.sort();
            shown << names;
        }
        dialog.reject();
    });
    window->cmdPick->click();
    ASSERT_EQ(shown.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QStringList want = expected[i];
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
    WriteFile(data / "Quarterly review 2026.pptx", std::string(87'000, 'x'));
    WriteFile(data / "Board meeting.ppt", std::string(1'234'567, 'x'));
    WriteFile(data / "notes.odp", "x");
    fs::create_directory(data / "Old talks");
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "entered");
        QStringList cut;
        int rows = 0;
        DriveOpenDialog([&](QFileDialog& dialog) {
            dialog.selectNameFilter(kFilters[1]);
            auto* model = dialog.findChild<QFileSystemModel*>();
            auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(tree, nullptr);
            ASSERT_NE(name, nullptr);
            dialog.setViewMode(QFileDialog::Detail);
            QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
            if (typed) {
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
            rows = tree->model()->rowCount(root);
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < tree->model()->columnCount(root); ++column) {
                    const QModelIndex index = tree->model()->index(row, column, root);
                    if (tree->isColumnHidden(column) || tree->isRowHidden(row, root))
                        continue;
                    if (tree->sizeHintForIndex(index).width() > tree->columnWidth(column))
                        cut << index.data().toString();
                }
            }
            dialog.reject();
        });
        window->cmdPick->click();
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
        bool okInComputer = true;
        ui::SetFolderDialogDriver([&](FolderDialogControl& dialog) {
            shownFolder = dialog.ShownFolder();
            parent = dialog.Widget()->parentWidget();
            dialog.OpenComputer();  // file-system folders only: OK is refused there
            okInComputer = dialog.OkEnabled();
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
    window->txtOutput->setText(QStringLiteral("relative/name"));
    window->EnableResultCommands();
    std::string shownFolder = "none";
    ui::SetFolderDialogDriver([&](FolderDialogControl& dialog) {
        shownFolder = dialog.ShownFolder();
        dialog.PressCancel();
    });
    window->cmdPickDirectory->click();
    // A start folder that does not exist: no preselection, the dialog opens at home.
    EXPECT_EQ(shownFolder, std::getenv("HOME"));
    EXPECT_EQ(window->txtOutput->text(), QStringLiteral("relative/name"));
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
    const fs::path before = fs::current_path();
    const std::string gone = data / "gone";
    fs::create_directory(gone);
    fs::current_path(gone);
    fs::remove(gone);  // a relative start folder can no longer be resolved
    window->txtOutput->setText(QStringLiteral("relative"));
    bool shown = false;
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
    const struct {
        const char* text;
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
    for (const auto& c : cases)
        EXPECT_EQ(convert::CheckSpeedText(c.text), c.verdict) << '"' << c.text << '"';
}

TEST_F(InputsTest, SpeedCheckMessagesAndTheResetToTen) {
    auto window = ShownWindow();
    FillValidInputs(*window);
    window->cmdNext->click();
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
        window->cmdCancel->setFocus();
        const bool accepted = window->txtT_LostFocus();
        EXPECT_EQ(accepted, c.message == nullptr) << c.text;
        if (c.message == nullptr) {
            EXPECT_TRUE(messages.messages.isEmpty());
            EXPECT_EQ(window->txtT->text(), QString::fromLatin1(c.text));
        } else {
            EXPECT_EQ(messages.messages, QStringList{QString::fromLatin1(c.message)});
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
    QTest::keyClick(window->txtT, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window->txtT, "abc");
    QTest::keyClick(window->txtT, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.messages.isEmpty(); }, 2000));
    EXPECT_EQ(messages.messages, QStringList{"Please input number!"});
    EXPECT_EQ(window->txtT->text(), QStringLiteral("10"));
    EXPECT_EQ(QApplication::focusWidget(), window->txtT);

    // Leaving again without editing: the range message, and back into the box.
    QTest::keyClick(window->txtT, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.messages.size() == 2; }, 2000));
    EXPECT_EQ(messages.messages.last(), QStringLiteral("Please input number between 20-90!"));
    EXPECT_EQ(QApplication::focusWidget(), window->txtT);
    EXPECT_EQ(window->CurrentStep, 1);

    // A good value leaves quietly.
    QTest::keyClick(window->txtT, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window->txtT, "35");
    QTest::keyClick(window->txtT, Qt::Key_Tab);
    QTest::qWait(50);
    EXPECT_EQ(messages.messages.size(), 2);
    EXPECT_NE(QApplication::focusWidget(), window->txtT);
}

TEST_F(InputsTest, NoWayOffTheSecondStepSkipsTheSpeedCheck) {
    enum class Press { AltN, AltB, ClickNext, ClickBack };
    for (const Press press : {Press::AltN, Press::AltB, Press::ClickNext, Press::ClickBack}) {
        SCOPED_TRACE(static_cast<int>(press));
        for (const bool good : {false, true}) {
            auto window = ShownWindow();
            FillValidInputs(*window);
            window->cmdNext->click();
            ASSERT_EQ(window->CurrentStep, 1);
            messages.messages.clear();
            window->txtT->setFocus();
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
            const int target = (press == Press::AltB || press == Press::ClickBack) ? 0 : 2;
            if (good) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return window->CurrentStep == target; }, 2000));
                EXPECT_TRUE(messages.messages.isEmpty());
            } else {
                QTest::qWait(300);  // past the access key's press animation
                EXPECT_EQ(window->CurrentStep, 1);
                EXPECT_EQ(messages.messages, QStringList{"Please input number between 20-90!"});
                EXPECT_EQ(window->txtT->text(), QStringLiteral("10"));
                EXPECT_EQ(QApplication::focusWidget(), window->txtT);
                EXPECT_TRUE(window->picTab[1]->isVisible());
            }
        }
    }
}

TEST_F(InputsTest, ResultCommandsAndHelpGoThroughTheShell) {
    auto window = MakeWindow();
    FillValidInputs(*window);
    const ui::WindowHandle self = ui::HandleOf(window.get());

    window->cmdOpenFolder_Click();
    window->cmdHelp_Click();
    ASSERT_EQ(opener.requests.size(), 2u);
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
    EXPECT_EQ(opener.requests[1].owner, 0);
    EXPECT_TRUE(messages.messages.isEmpty());

    // The buttons are wired to the handlers.
    window->EnableResultCommands();
    window->cmdOpenFolder->click();
    window->cmdHelp->click();
    EXPECT_EQ(opener.requests.size(), 4u);
}

// The URL of a page as the preview server gives it: http://127.0.0.1:<port>/<token>/<name>.
// The browser was given a private page that sends it to the preview of `name`; the preview's
// address, its token with it, is in the page only. The address, or empty text.
std::string ExpectPreviewOf(const std::string& opened, const QString& name) {
    EXPECT_TRUE(IsPrivatePage(opened)) << opened;
    const std::string url = TargetOfOpeningPage(opened);
    const QUrl u(QString::fromStdString(url));
    EXPECT_EQ(u.scheme(), QStringLiteral("http")) << url;
    EXPECT_EQ(u.host(), QStringLiteral("127.0.0.1")) << url;
    EXPECT_GT(u.port(), 0) << url;
    const QStringList parts = u.path().split(QLatin1Char('/'));
    EXPECT_EQ(parts.size(), 3) << url;
    if (parts.size() == 3) {
        EXPECT_EQ(parts[1].size(), 32) << url;
        EXPECT_EQ(parts[2], name) << url;
        EXPECT_EQ(opened.find(parts[1].toStdString()), std::string::npos) << opened;
    }
    return url;
}

TEST_F(InputsTest, ViewOpensThePageNamedByTheOutputBoxAndTheBaseName) {
    // Ruffle's folder among the program's data, which the preview server needs.
    fs::create_directories(program / "ruffle");
    WriteFile(program / "ruffle/ruffle.js", "// player");
    auto window = MakeWindow();
    FillValidInputs(*window);  // Talk.ppt into out
    EXPECT_EQ(window->BaseName, QStringLiteral("Talk"));
    const std::string page = data / "out/Talk.htm";
    WriteFile(page, "<html>");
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
    WriteFile(data / "other/Talk.htm", "<html>");
    window->txtOutput->setText(QString::fromStdString(data / "other"));
    window->cmdViewRtf->click();
    window->cmdOpenFolder->click();
    ASSERT_EQ(opener.requests.size(), 3u);
    EXPECT_NE(ExpectPreviewOf(opener.requests[1].file, QStringLiteral("Talk.htm")), first)
        << "a token for each folder";
    EXPECT_EQ(opener.requests[2].file, data / "other");

    // No such page (a folder without one, a page removed since, a presentation not converted
    // into that folder, an empty presentation box): a message names the path and nothing is
    // opened.
    const struct {
        std::string output;
        std::string presentation;
        std::string path;
    } missing[] = {
        {data / "out/..", data / "Talk.ppt", data / "out/../Talk.htm"},
        {data / "other", data / "Notes.final.ppt", data / "other/Notes.htm"},
        {data / "other", "", data / "other/.htm"},
    };
    for (const auto& c : missing) {
        messages.messages.clear();
        window->txtOutput->setText(QString::fromStdString(c.output));
        window->txtHelpFile->setText(QString::fromStdString(c.presentation));
        window->cmdViewRtf->click();
        EXPECT_EQ(messages.messages, QStringList{QString::fromStdString("The page \"" + c.path +
                                                                        "\" does not exist.")});
    }
    fs::remove(data / "other/Talk.htm");
    messages.messages.clear();
    window->txtHelpFile->setText(QString::fromStdString(data / "Talk.ppt"));
    window->cmdViewRtf->click();
    EXPECT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(opener.requests.size(), 3u);
}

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
        auto window = ShownWindow();
        const std::string deck = data / c.name;
        const std::string out = data / "out";
        WriteFile(deck);
        fs::create_directories(out);
        window->txtOutput->setText(QString::fromStdString(out));
        switch (c.way) {
            case Way::Typed:
                window->txtHelpFile->setFocus();
                QTest::keyClicks(window->txtHelpFile, QString::fromStdString(deck));
                break;
            case Way::Picked:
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

class FromOutsideTest : public InputsTest {
  protected:
    // A window on `step` with valid boxes (Talk.ppt into out); on the last step after a
    // completed conversion, as the conversion leaves it.
    std::unique_ptr<app::frmMain> WindowOnStep(int step) {
        auto window = ShownWindow();
        FillValidInputs(*window);
        while (window->CurrentStep < step)
            window->cmdNext->click();
        EXPECT_EQ(window->CurrentStep, step);
        if (step == 2) {
            window->SetStageCaption("Convert complete!");
            window->EnableResultCommands();
            window->prgConvert->setVisible(true);
        }
        return window;
    }
};

TEST_F(FromOutsideTest, ADroppedOrHandedOverPresentationIsAPickOnTheFirstStep) {
    enum class Way { Dropped, HandedOver };
    const QString firstCaption = QStringLiteral(" Select PowerPoint file and output folder");
    const struct {
        const char* label;
        Way way;
        int step;
        const char* name;
        bool blankOutput;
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
        const QString output = window->txtOutput->text();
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
        EXPECT_FALSE(window->prgConvert->isVisible());
        EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    }
}

TEST_F(FromOutsideTest, AnythingElseDroppedIsRefusedAndChangesNothing) {
    fs::create_directories(data / "slides");
    fs::create_directories(data / "folder.ppt");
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
        mime->setUrls({QUrl(QStringLiteral("https://example.org/talk.ppt"))});
        return mime;
    };
    const auto textOnly = [this] {
        auto mime = std::make_unique<QMimeData>();
        mime->setText(QString::fromStdString(data / "a.ppt"));
        return mime;
    };
    const Qt::DropActions any = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    const struct {
        const char* label;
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
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        EXPECT_EQ(DragAndDrop(window->picWizard, *files({"a.ppt"})), Qt::IgnoreAction);
        EXPECT_EQ(window->txtHelpFile->text(), presentation);
        EXPECT_EQ(window->CurrentStep, 2);
    }
    // The boxes take no drop of their own: a name dragged onto a box is not typed into it.
    window->cmdBack->click();
    window->cmdBack->click();
    for (QLineEdit* box : {window->txtHelpFile, window->txtOutput}) {
        EXPECT_EQ(DragAndDrop(box, *files({"notes.txt"})), Qt::IgnoreAction);
        EXPECT_EQ(window->txtHelpFile->text(), presentation);
        EXPECT_EQ(window->txtOutput->text(), output);
    }
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
}

}  // namespace
}  // namespace tevrano::test
