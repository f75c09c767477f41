// The folder dialog's widgets as a person uses them: keys in the folder tree, the side bar,
// the "Make New Folder" button with the naming of the new folder, and the start folder kept
// in sight while the folders around it are listed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "ui/FolderDialog.h"
#include "ui/ShellItems.h"

namespace tevrano::ui {
namespace {

namespace fs = std::filesystem;

class FolderDialogViewTest : public testing::Test {
  protected:
    void SetUp() override {
        start_ = fs::path(std::getenv("TEVRANO_TEST_ROOT")) / "view";
        fs::remove_all(start_);
        for (const char* folder : {"alpha", "beta", "beta/inner", "gamma"})
            fs::create_directories(start_ / folder);
        baseline_ = LiveItemCount();
    }
    void TearDown() override {
        SetFolderDialogDriver({});
        EXPECT_EQ(LiveItemCount(), baseline_) << "item identifiers left allocated";
    }

    // Shows the dialog at the start folder with these flags and runs `act` in it; returns
    // the chosen path ("" for none).
    std::string Browse(std::uint32_t flags, std::function<void(FolderDialogControl&)> act,
                       const fs::path& at = {}) {
        ItemId start = 0;
        EXPECT_EQ(ParseDisplayName((at.empty() ? start_ : at).string(), start), 0);
        BrowseInfo info;
        info.flags = flags;
        info.userData = static_cast<std::intptr_t>(start);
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
            if (dialog.IsOpen())
                dialog.PressCancel();
        });
        const ItemId chosen = BrowseForFolder(info);
        ShellAllocator().Free(start);
        EXPECT_TRUE(acted);
        std::string path;
        GetPathFromItem(chosen, path);
        ShellAllocator().Free(chosen);
        return path;
    }

    static QTreeView* Tree(FolderDialogControl& dialog) {
        return dialog.Widget()->findChild<QTreeView*>();
    }

    // True when the tree's current row lies wholly inside its viewport.
    static bool CurrentInSight(QTreeView* tree) {
        const QRect row = tree->visualRect(tree->currentIndex());
        return row.isValid() && tree->viewport()->rect().contains(row);
    }
    // Makes `count` folders named prefix000... in `parent`.
    static void MakeFolders(const fs::path& parent, const char* prefix, int count) {
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%s%03d", prefix, i);
            fs::create_directory(parent / name);
        }
    }
    // Waits until the tree lists every folder in `parent`, and a little more for the sort and
    // the view's layout after it.
    static bool Listed(QTreeView* tree, const fs::path& parent) {
        auto* model = static_cast<const QFileSystemModel*>(tree->model());
        const int expected = static_cast<int>(
            std::distance(fs::directory_iterator(parent), fs::directory_iterator()));
        const bool listed = QTest::qWaitFor(
            [&] {
                return model->rowCount(model->index(QString::fromStdString(parent.string()))) ==
                       expected;
            },
            20000);
        QTest::qWait(200);
        return listed;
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
            const QModelIndex folder = tree->currentIndex();
            QStringList names;
            for (int row = 0; row < tree->model()->rowCount(folder); ++row)
                names << tree->model()->index(row, 0, folder).data().toString();
            return tree->isExpanded(folder) && names == QStringList{"alpha", "beta", "gamma"};
        }));
        QTest::keyClick(tree, Qt::Key_Down);  // into the opened folder
        afterDown = dialog.SelectedPath();
        QTest::keyClicks(tree, "be");  // type-ahead
        afterTyping = dialog.SelectedPath();
        shownAfterTyping = dialog.ShownFolder();
        QTest::keyClick(tree, Qt::Key_Return);
    });
    EXPECT_EQ(afterDown, (start_ / "alpha").string());
    EXPECT_EQ(afterTyping, (start_ / "beta").string());
    EXPECT_EQ(shownAfterTyping, start_.string());
    EXPECT_EQ(chosen, (start_ / "beta").string());
}

// The folders around the start folder are listed in the background and sorted a moment
// later, and more may come while the dialog is open (a busy /tmp): each pushes the start
// folder away. The tree keeps it in sight until the person scrolls, and then leaves the tree
// where the person put it.
TEST_F(FolderDialogViewTest, TheStartFolderStaysInSightUntilThePersonScrolls) {
    MakeFolders(start_, "a", 300);
    const fs::path target = start_ / "zz-start";  // listed among them, sorted after them
    fs::create_directory(target);
    bool inSightAtFirst = false, inSightAfterMore = false, inSightAfterScroll = true;
    QModelIndex topAfterScroll, topAfterEvenMore;
    std::string selected;
    Browse(
        0,
        [&](FolderDialogControl& dialog) {
            QTreeView* tree = Tree(dialog);
            ASSERT_NE(tree, nullptr);
            // The tree brings the selection back after each change of the listing, once the
            // view has taken it in: a loaded machine may be that change behind.
            ASSERT_TRUE(Listed(tree, start_));
            inSightAtFirst = QTest::qWaitFor([&] { return CurrentInSight(tree); });
            MakeFolders(start_, "b", 120);
            ASSERT_TRUE(Listed(tree, start_));
            inSightAfterMore = QTest::qWaitFor([&] { return CurrentInSight(tree); });

            QWheelEvent wheel(QPointF(10, 10), tree->viewport()->mapToGlobal(QPointF(10, 10)),
                              QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(tree->viewport(), &wheel);
            tree->scrollToTop();
            topAfterScroll = tree->indexAt(QPoint(1, 1));
            MakeFolders(start_, "c", 60);
            ASSERT_TRUE(Listed(tree, start_));
            inSightAfterScroll = CurrentInSight(tree);
            topAfterEvenMore = tree->indexAt(QPoint(1, 1));
            selected = dialog.SelectedPath();
        },
        target);
    EXPECT_TRUE(inSightAtFirst);
    EXPECT_TRUE(inSightAfterMore);
    EXPECT_FALSE(inSightAfterScroll);
    EXPECT_EQ(topAfterEvenMore, topAfterScroll);
    EXPECT_EQ(selected, target.string());
}

TEST_F(FolderDialogViewTest, TheSideBarGoesHomeAndToTheComputerPlace) {
    bool okAtComputer = true;
    std::string atComputer = "x", atHome;
    const std::string chosen = Browse(kBrowseReturnOnlyFsDirs, [&](FolderDialogControl& dialog) {
        auto* places = dialog.Widget()->findChild<QListWidget*>();
        ASSERT_NE(places, nullptr);
        ASSERT_EQ(places->count(), 2);
        EXPECT_EQ(places->currentRow(), -1) << "the start folder is no place of the side bar";
        places->setCurrentRow(0);
        atComputer = dialog.SelectedPath();
        okAtComputer = dialog.OkEnabled();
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
            if (b->text().remove(u'&') == QStringLiteral("Make New Folder"))
                button = b;
        }
        ASSERT_NE(button, nullptr);
        enabledAtStart = button->isEnabled();
        dialog.Click("beta");
        button->click();
        made = dialog.SelectedPath();
        auto* editor = Tree(dialog)->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << "the new folder's name is being edited";
        editor->selectAll();
        QTest::keyClicks(editor, "Slides");
        QTest::keyClick(editor, Qt::Key_Return);
        openWhileNaming = dialog.IsOpen();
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
    EXPECT_FALSE(fs::exists(start_ / "beta/New Folder"));
}

}  // namespace
}  // namespace tevrano::ui
