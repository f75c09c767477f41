// The fixture of the wizard's input tests: a window with a recording shell "open" and a
// driver of the open-file dialog that records how it was set up.
#pragma once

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
inline const QStringList kFilters = {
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

}  // namespace tevrano::test
