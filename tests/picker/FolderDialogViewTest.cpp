// The folder dialog's widgets as a person uses them: keys in the folder tree, the side bar,
// and the "Make New Folder" button with the naming of the new folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "ui/FolderDialog.h"
#include "ui/ShellItems.h"

namespace tevrano::shell {
namespace {

namespace fs = std::filesystem;

// Runs the real folder dialog over a small folder tree on disk and drives its Qt widgets with key
// presses and clicks. Browse does the shared work: it installs a driver, opens the dialog at the
// start folder, lets the test's function act inside it and returns the chosen path. The tests
// store what they see in local variables while the dialog is open and compare most of it after it
// has closed. The fixture also checks that the item identifiers in use return to their starting
// number.
class FolderDialogViewTest : public testing::Test {
  protected:
    void SetUp() override {
        start_ = fs::path(std::getenv("TEVRANO_TEST_ROOT")) / "view";
        // The tree is rebuilt for each test, because a folder left by another one, such as
        // beta/Slides, would change what the dialog lists.
        fs::remove_all(start_);
        for (const char* folder : {"alpha", "beta", "beta/inner", "gamma"})
            fs::create_directories(start_ / folder);
        baseline_ = LiveItemCount();
    }
    void TearDown() override {
        // The driver captures locals of Browse by reference, so it must not stay installed once
        // they are gone.
        SetFolderDialogDriver({});
        EXPECT_EQ(LiveItemCount(), baseline_) << "item identifiers left allocated";
    }

    // Shows the dialog at the start folder with these flags and runs `act` in it; returns
    // the chosen path ("" for none).
    std::string Browse(std::uint32_t flags, std::function<void(FolderDialogControl&)> act) {
        ItemId start = 0;
        EXPECT_EQ(ParseDisplayName(start_.string(), start), 0);
        BrowseInfo info;
        info.flags = flags;
        info.userData = static_cast<std::intptr_t>(start);
        // The callback captures nothing; the start folder's identifier reaches it through userData
        // and is sent back to the dialog as the selection once that is initialised.
        info.callback = [](WindowHandle dialog, std::uint32_t message, std::intptr_t,
                           std::intptr_t userData) -> std::int32_t {
            if (message == kBrowseInitialized)
                SendDialogMessage(dialog, kSetSelection, 0, userData);
            return 0;
        };
        bool acted = false;
        SetFolderDialogDriver([&](FolderDialogControl& dialog) {
            acted = true;
            act(dialog);
            // A failed ASSERT inside `act` only returns from that function, leaving the dialog
            // open. Cancelling here lets BrowseForFolder return instead of waiting for a person.
            if (dialog.IsOpen())
                dialog.PressCancel();
        });
        const ItemId chosen = BrowseForFolder(info);
        // The start identifier is still needed while the dialog initialises, so it is freed only
        // after the dialog has returned.
        ShellAllocator().Free(start);
        // Without this check a dialog that never ran its driver would look like one that was
        // cancelled.
        EXPECT_TRUE(acted);
        std::string path;
        GetPathFromItem(chosen, path);
        ShellAllocator().Free(chosen);
        return path;
    }

    static QTreeView* Tree(FolderDialogControl& dialog) {
        return dialog.Widget()->findChild<QTreeView*>();
    }

    fs::path start_;
    std::size_t baseline_ = 0;
};

TEST_F(FolderDialogViewTest, TypingInTheTreeSelectsAndEnterTakesTheFolder) {
    std::string afterTyping, shownAfterTyping, afterDown;
    const std::string chosen = Browse(0, [&](FolderDialogControl& dialog) {
        QTreeView* tree = Tree(dialog);
        ASSERT_NE(tree, nullptr);
        // The tree lists the start folder in the background, sorts it a moment later and
        // shows it opened; keys pressed before that move through other rows.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // The current row is the start folder, preselected by the callback; its child rows are
            // what the wait looks at.
            const QModelIndex folder = tree->currentIndex();
            QStringList names;
            for (int row = 0; row < tree->model()->rowCount(folder); ++row)
                names << tree->model()->index(row, 0, folder).data().toString();
            return tree->isExpanded(folder) && names == QStringList{"alpha", "beta", "gamma"};
        }));
        // The first child in sorted order is alpha, so one step down from the start folder lands
        // there.
        QTest::keyClick(tree, Qt::Key_Down);  // into the opened folder
        afterDown = dialog.SelectedPath();
        QTest::keyClicks(tree, "be");  // type-ahead
        afterTyping = dialog.SelectedPath();
        // Moving the selection to beta does not open it: the folder shown is still the start
        // folder.
        shownAfterTyping = dialog.ShownFolder();
        QTest::keyClick(tree, Qt::Key_Return);
    });
    EXPECT_EQ(afterDown, (start_ / "alpha").string());
    EXPECT_EQ(afterTyping, (start_ / "beta").string());
    EXPECT_EQ(shownAfterTyping, start_.string());
    EXPECT_EQ(chosen, (start_ / "beta").string());
}

TEST_F(FolderDialogViewTest, TheSideBarGoesHomeAndToTheComputerPlace) {
    // These begin with the values the checks at the end reject, so a test function that stops
    // early cannot pass by accident.
    bool okAtComputer = true;
    std::string atComputer = "x", atHome;
    const std::string chosen = Browse(kBrowseReturnOnlyFsDirs, [&](FolderDialogControl& dialog) {
        auto* places = dialog.Widget()->findChild<QListWidget*>();
        ASSERT_NE(places, nullptr);
        ASSERT_EQ(places->count(), 2);
        EXPECT_EQ(places->currentRow(), -1) << "the start folder is no place of the side bar";
        // Row 0 is the computer place and row 1 the home folder. The computer place has no path,
        // so with kBrowseReturnOnlyFsDirs OK must be disabled there.
        places->setCurrentRow(0);
        atComputer = dialog.SelectedPath();
        okAtComputer = dialog.OkEnabled();
        // The computer place matches no row of the tree, so the tree's current index must become
        // invalid.
        EXPECT_EQ(Tree(dialog)->currentIndex(), QModelIndex());
        places->setCurrentRow(1);
        atHome = dialog.SelectedPath();
        dialog.PressOk();
    });
    EXPECT_EQ(atComputer, "");
    EXPECT_FALSE(okAtComputer);
    EXPECT_EQ(atHome, std::getenv("HOME"));
    EXPECT_EQ(chosen, std::getenv("HOME"));
}

TEST_F(FolderDialogViewTest, ANewFolderIsMadeInTheSelectionAndNamedInTheTree) {
    bool enabledAtStart = false;
    std::string made, named;
    bool openWhileNaming = false;
    const std::string chosen = Browse(kBrowseNewDialogStyle, [&](FolderDialogControl& dialog) {
        QPushButton* button = nullptr;
        for (auto* b : dialog.Widget()->findChildren<QPushButton*>()) {
            // Button texts may hold an ampersand marking the shortcut key. text() returns a copy,
            // so removing it here leaves the label as it is.
            if (b->text().remove(u'&') == QStringLiteral("Make New Folder"))
                button = b;
        }
        ASSERT_NE(button, nullptr);
        enabledAtStart = button->isEnabled();
        // The new folder is made inside the selected folder, so beta must be selected before the
        // button is clicked.
        dialog.Click("beta");
        button->click();
        // Read before the naming ends: the folder already exists under its default name and is
        // selected.
        made = dialog.SelectedPath();
        auto* editor = Tree(dialog)->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << "the new folder's name is being edited";
        // The default name is selected so that the typed one replaces it.
        editor->selectAll();
        QTest::keyClicks(editor, "Slides");
        QTest::keyClick(editor, Qt::Key_Return);
        openWhileNaming = dialog.IsOpen();
        // Pending events are handled first, so that the selection is read after the rename has
        // taken effect.
        QApplication::processEvents();
        named = dialog.SelectedPath();
        dialog.PressOk();
    });
    EXPECT_TRUE(enabledAtStart);
    EXPECT_EQ(made, (start_ / "beta/New Folder").string());
    EXPECT_TRUE(openWhileNaming) << "Enter ends the naming, not the dialog";
    EXPECT_EQ(named, (start_ / "beta/Slides").string());
    EXPECT_EQ(chosen, (start_ / "beta/Slides").string());
    EXPECT_TRUE(fs::is_directory(start_ / "beta/Slides"));
    // The naming renames the folder already made; it does not make a second one beside it.
    EXPECT_FALSE(fs::exists(start_ / "beta/New Folder"));
}

}  // namespace
}  // namespace tevrano::shell
