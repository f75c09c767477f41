// The browse-for-folder dialog of the shell layer: a modal dialog with a tree of the file
// system's folders, described by a BrowseInfo block and talking to its client through a
// callback and three messages. Its rules live in FolderDialogRules, its widgets in
// FolderDialogView; this header is what clients and tests use.
//
// Protocol. While BrowseForFolder runs, the dialog calls `callback` with its own window
// handle, a message code, a value and `userData`:
//   kBrowseInitialized    (value 0)      the dialog window exists, before it is shown;
//   kBrowseSelChanged     (an ItemId)    the selection moved; the identifier belongs to the
//                                         dialog and is freed after the callback returns;
//   kBrowseValidateFailed (a const char*) the user typed a name that is not a folder (only
//                                         with kBrowseEditBox and kBrowseValidate); return 1
//                                         to keep the dialog open, 0 to let it close.
// The client answers with SendDialogMessage:
//   kSetStatusText (0, const char*)       set the status line;
//   kEnableOk      (0, 0 or 1)            disable or enable OK;
//   kSetSelection  (0, ItemId) or (1, const char* path)   select a folder.
// Texts are UTF-8, zero-terminated. At every selection change the dialog itself first
// enables OK, or disables it for a place outside the file system when kBrowseReturnOnlyFsDirs
// is set; a disable sent by the client lasts until the next selection change.
//
// Flags: kBrowseEditBox shows an edit box for typing a folder name (relative names are
// taken in the shown folder); kBrowseStatusText shows the status line;
// kBrowseReturnOnlyFsDirs with kBrowseReturnFsAncestors allows only folders of the file
// system (the virtual "Computer" place cannot be chosen); kBrowseValidate reports a typed
// name that is not a folder (without it such a name is ignored and the selection is taken);
// kBrowseNewDialogStyle makes the dialog resizable and gives it a "Make New Folder" button,
// which makes a folder in the selected one and lets the user name it.
//
// Without a root the dialog opens in the user's home folder; with one, navigation stays
// inside it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/ShellItems.h"

class QWidget;

namespace tevrano::ui {

inline constexpr std::uint32_t kBrowseReturnOnlyFsDirs = 0x0001;
inline constexpr std::uint32_t kBrowseStatusText = 0x0004;
inline constexpr std::uint32_t kBrowseReturnFsAncestors = 0x0008;
inline constexpr std::uint32_t kBrowseEditBox = 0x0010;
inline constexpr std::uint32_t kBrowseValidate = 0x0020;
inline constexpr std::uint32_t kBrowseNewDialogStyle = 0x0040;

inline constexpr std::uint32_t kBrowseInitialized = 1;
inline constexpr std::uint32_t kBrowseSelChanged = 2;
inline constexpr std::uint32_t kBrowseValidateFailed = 3;

inline constexpr std::uint32_t kSetStatusText = 0x0464;  // 1124
inline constexpr std::uint32_t kEnableOk = 0x0465;       // 1125
inline constexpr std::uint32_t kSetSelection = 0x0466;   // 1126

// The window caption of the dialog.
inline constexpr const char* kFolderDialogCaption = "Browse For Folder";

using BrowseCallbackProc = std::int32_t (*)(WindowHandle dialog, std::uint32_t message,
                                            std::intptr_t value, std::intptr_t userData);

struct BrowseInfo {
    WindowHandle owner = 0;              // the dialog is modal to this window
    ItemId root = 0;                     // top of the navigation; 0: the whole file system
    std::string* displayName = nullptr;  // receives the chosen item's display name
    std::string title;                   // instruction text above the folder list
    std::uint32_t flags = 0;
    BrowseCallbackProc callback = nullptr;
    std::intptr_t userData = 0;
    int image = 0;  // accepted and unused
};

// Shows the modal dialog. Returns the chosen item (the caller frees it with
// ShellAllocator().Free) or 0 when the user cancelled or a refused typed name closed it.
// `*displayName` gets the chosen item's display name, or empty text.
ItemId BrowseForFolder(const BrowseInfo& info);

// Delivers a message to a dialog; messages to a handle that is not a folder dialog are
// dropped (result 0).
std::intptr_t SendDialogMessage(WindowHandle dialog, std::uint32_t message, std::intptr_t wParam,
                                std::intptr_t lParam);

// What a test (or any script) can do with a shown folder dialog, as a person would.
class FolderDialogControl {
  public:
    virtual ~FolderDialogControl() = default;
    virtual QWidget* Widget() = 0;
    virtual std::string WindowTitle() const = 0;
    virtual std::string Title() const = 0;
    // The folder now shown ("" in the Computer place).
    virtual std::string ShownFolder() const = 0;
    // The selection: its path ("" for the Computer place) and display name.
    virtual std::string SelectedPath() const = 0;
    virtual std::string SelectedDisplayName() const = 0;
    virtual std::string StatusText() const = 0;
    virtual std::string EditText() const = 0;
    virtual bool StatusVisible() const = 0;
    virtual bool EditBoxVisible() const = 0;
    virtual bool NewFolderButtonVisible() const = 0;
    virtual bool Resizable() const = 0;
    virtual bool OkEnabled() const = 0;
    // Opens a folder (as a double click does): it becomes the selection.
    virtual void Open(const std::string& path) = 0;
    // Clicks an entry of the shown folder (a name, or a path inside it) without opening it.
    virtual void Click(const std::string& nameOrPath) = 0;
    // Goes to the Computer place of the side bar.
    virtual void OpenComputer() = 0;
    // Replaces the edit box's text, as typing does.
    virtual void TypeName(const std::string& text) = 0;
    // Presses OK; false (and nothing happens) when OK is disabled.
    virtual bool PressOk() = 0;
    virtual void PressCancel() = 0;
    // Whether the dialog is still open.
    virtual bool IsOpen() const = 0;
};

// A driver runs in place of a person once each dialog is shown and its initial messages are
// done; it should end with PressOk or PressCancel. Empty: a person uses the dialog.
using FolderDialogDriver = std::function<void(FolderDialogControl&)>;
// Installs a driver and returns the previous one.
FolderDialogDriver SetFolderDialogDriver(FolderDialogDriver driver);

// Sees every message sent to a folder dialog (for tests); returns the previous observer.
using DialogMessageObserver =
    std::function<void(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)>;
DialogMessageObserver SetDialogMessageObserver(DialogMessageObserver observer);

}  // namespace tevrano::ui
