// The folder dialog's behaviour, apart from its widgets: which folder is shown and which is
// selected, when OK is enabled, how a typed name is taken, and the messages exchanged with
// the client's callback (the protocol is described in FolderDialog.h).
//
// The widgets (FolderDialogView) tell the rules what a person does and show the state after
// every change; tests drive the rules directly, without widgets.
//
// Places. The selection is a folder of the file system, or the virtual Computer place (the
// top of the file system, no path). The shown folder is the one in view ("" for the
// Computer place): a folder that is opened becomes both the shown folder and the selection;
// a folder that is selected without opening it leaves its parent shown. Relative names,
// typed or clicked, are taken in the shown folder.
//
// Root. With a root folder, nothing outside it is shown or selected: a place outside it
// takes the dialog back to the root. A root item that names no folder counts as no root.
// Without a root, the dialog opens in the home folder ("/" when that is missing).
//
// OK. At every change of the selection OK is enabled, or disabled for the Computer place
// when only file-system folders may be chosen; the client may disable it for a selection
// (kEnableOk), until the next one. Typing makes OK usable again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/FolderDialog.h"

namespace tevrano::ui {

class FolderDialogRules {
  public:
    // `dialog` is the window handle handed to the callback.
    FolderDialogRules(const BrowseInfo& info, WindowHandle dialog, std::string home);
    // Releases a chosen item that nobody took.
    ~FolderDialogRules();
    FolderDialogRules(const FolderDialogRules&) = delete;
    FolderDialogRules& operator=(const FolderDialogRules&) = delete;

    bool Has(std::uint32_t flag) const { return (info_.flags & flag) != 0; }
    const std::string& Title() const { return info_.title; }
    // "" when there is no root.
    const std::string& Root() const { return root_; }

    // Called after every change of the state below.
    void OnChange(std::function<void()> changed) { changed_ = std::move(changed); }

    const std::string& ShownFolder() const { return shown_; }
    // A name taken in the shown folder (in "/" for the Computer place); a path as it is.
    std::string InShownFolder(const std::string& nameOrPath) const;
    // The selected folder's path; "" when the Computer place is selected.
    const std::string& SelectedPath() const { return selected_; }
    bool ComputerSelected() const { return computer_; }
    std::string SelectedDisplayName() const;
    const std::string& StatusText() const { return status_; }
    const std::string& EditText() const { return edit_; }
    bool OkEnabled() const { return ok_; }
    // Whether a new folder can be made in the selection now.
    bool CanMakeFolder() const;
    // The name for a new folder in `folder`: "New Folder", or "New Folder (2)", "(3)", ...
    // when that name is taken.
    static std::string NewFolderName(const std::string& folder);

    // Whether OK or Cancel has ended the dialog.
    bool Finished() const { return finished_; }
    // The chosen item once finished (0 after a cancel or a refused typed name); the caller
    // frees it.
    ItemId TakeResult();

    // Sends the initialised message, then reports the first selection. Until then a
    // selection moves without being reported.
    void Start();

    // What a person does. Open: a folder is shown and selected, a file's folder is opened,
    // nothing happens for a path where nothing is. Select: the folder is selected (a name is
    // taken in the shown folder; what is not a folder selects the shown folder itself).
    void Open(const std::string& path);
    void Select(const std::string& nameOrPath);
    void OpenComputer();
    void Type(const std::string& text);
    void PressOk();
    void Cancel();

    // A message from the client (kSetStatusText, kEnableOk, kSetSelection).
    std::intptr_t Receive(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam);

  private:
    std::int32_t Call(std::uint32_t message, std::intptr_t value);
    // The folder that `path` means here: itself inside the root, the root outside it.
    std::string Confined(const std::string& path) const;
    void Place(bool computer, std::string shown, std::string selected);
    void ReportSelection();
    void Finish(ItemId chosen);
    void Changed();

    BrowseInfo info_;
    WindowHandle dialog_;
    std::string root_;
    std::function<void()> changed_;

    std::string shown_;
    std::string selected_;
    bool computer_ = false;
    std::string status_;
    std::string edit_;
    bool ok_ = true;

    bool starting_ = true;
    bool reported_ = false;  // a selection was reported, the one below
    bool reportedComputer_ = false;
    std::string reportedPath_;

    bool finished_ = false;
    ItemId result_ = 0;
};

}  // namespace tevrano::ui
