// The folder dialog's widgets, built from public Qt parts: the instruction text, a side bar
// of places (Computer and Home, or the root alone), a tree of folders (a QTreeView over a
// QFileSystemModel), the optional "Folder:" edit box, status line and "Make New Folder"
// button, and OK and Cancel. What a person does goes to the dialog's rules
// (FolderDialogRules); after every change of the rules' state the widgets show it.
#pragma once

#include <QDialog>
#include <QModelIndex>
#include <string>

#include "ui/FolderDialog.h"
#include "ui/FolderDialogRules.h"

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeView;

namespace tevrano::ui {

class FolderDialogView : public QDialog, public FolderDialogControl {
  public:
    FolderDialogView(const BrowseInfo& info, QWidget* owner);
    ~FolderDialogView() override;

    FolderDialogRules& Rules() { return rules_; }

    // FolderDialogControl: a driver acts on the widgets where a person would (the tree, the
    // side bar, the edit box, the buttons) and reads what they show.
    QWidget* Widget() override { return this; }
    std::string WindowTitle() const override;
    std::string Title() const override;
    std::string ShownFolder() const override { return rules_.ShownFolder(); }
    std::string SelectedPath() const override { return rules_.SelectedPath(); }
    std::string SelectedDisplayName() const override { return rules_.SelectedDisplayName(); }
    std::string StatusText() const override;
    std::string EditText() const override;
    bool StatusVisible() const override;
    bool EditBoxVisible() const override;
    bool NewFolderButtonVisible() const override;
    bool Resizable() const override { return minimumSize() != maximumSize(); }
    bool OkEnabled() const override;
    void Open(const std::string& path) override { rules_.Open(path); }
    void Click(const std::string& nameOrPath) override;
    void OpenComputer() override;
    void TypeName(const std::string& text) override;
    bool PressOk() override;
    void PressCancel() override { reject(); }
    bool IsOpen() const override { return isVisible() && !rules_.Finished(); }

  protected:
    // Escape and the window's close button end the dialog as Cancel does.
    void reject() override { rules_.Cancel(); }
    void showEvent(QShowEvent* event) override;
    // A press, a click, the wheel or a key in the tree or its scroll bars: the person has
    // taken over the tree, which no longer follows the selection.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The model's index of a folder; invalid for the tree's own top and for what the model
    // does not show.
    QModelIndex IndexOf(const std::string& path) const;
    void PlaceChosen(int row);
    void MakeNewFolder();
    void Sync();
    // While the person has not used the tree: the selection back in the middle of the tree,
    // soon after the folders above it changed.
    void KeepSelectionInSight();

    FolderDialogRules rules_;
    std::string treeTop_;   // the folder above the tree's first level ("" : the whole system)
    std::string expanded_;  // the shown folder the tree was last opened at
    bool syncing_ = false;
    bool closing_ = false;
    bool followSelection_ = true;
    bool sightPending_ = false;

    QLabel* title_ = nullptr;
    QListWidget* places_ = nullptr;
    QFileSystemModel* model_ = nullptr;
    QTreeView* tree_ = nullptr;
    QLabel* editLabel_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* newFolder_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace tevrano::ui
