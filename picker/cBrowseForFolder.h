// The folder picker: shows the shell layer's modal browse-for-folder dialog and returns the
// folder the user chose.
//
// Set the properties, call BrowseForFolder (modal; the events arrive during the call), then
// read the result and, if wanted, DisplayName. InitialDir and RootDir are resolved to full
// paths against the current folder (nothing needs to exist) and the full paths are written
// back into them. A start or root folder that does not exist gives no preselection or no
// root, without an error. Paths of any length are handled.
//
// Errors are thrown as PickerError: SetStatus or SetFolder while no dialog is displayed
// (number kPickerErrNotDisplayed), and a path that cannot be resolved (number
// kPickerSystemErrorBase + the system error code, with the system's text).
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "ui/ShellItems.h"

namespace tevrano::picker {

namespace mBrowseForFolder {
std::int32_t BrowseCallback(ui::WindowHandle hWnd, std::uint32_t uMsg, std::intptr_t lParam,
                            std::intptr_t lpData);
}

// An error raised by the folder picker.
class PickerError : public std::runtime_error {
  public:
    PickerError(std::int32_t number, std::string source, const std::string& description)
        : std::runtime_error(description), number_(number), source_(std::move(source)) {}
    std::int32_t number() const { return number_; }
    // "<program name without extension>.cBrowseForFolder"
    const std::string& source() const { return source_; }
    std::string description() const { return what(); }

  private:
    std::int32_t number_;
    std::string source_;
};

inline constexpr std::int32_t kPickerErrNotDisplayed = 26002;
inline constexpr const char* kPickerNotDisplayedText =
    "Operation invalid unless dialog is displayed.";
// 0x80040000 (object-defined errors) + 29000; the system error code is added to it.
inline constexpr std::int32_t kPickerSystemErrorBase = static_cast<std::int32_t>(0x80047148u);

// Listener of a picker's events, raised synchronously while BrowseForFolder runs.
class cBrowseForFolderEvents {
  public:
    virtual ~cBrowseForFolderEvents() = default;
    // The dialog window exists; SetStatus and SetFolder may be used from here on.
    virtual void Initialized() {}
    // The selection moved to `sPath` ("" for an item without a file-system path). Setting
    // `bAllowOk` false disables OK for this selection.
    virtual void SelectionChanged(const std::string& /*sPath*/, bool& /*bAllowOk*/) {}
    // A typed name was refused; `sPath` is the status line's text ("Path invalid: " and the
    // name). Setting `bKeepOpen` true keeps the dialog open; otherwise it closes.
    virtual void ValidationFailed(const std::string& /*sPath*/, bool& /*bKeepOpen*/) {}
};

class cBrowseForFolder {
  public:
    // The file-system path of a special folder (ui::SpecialFolder numbers); empty text
    // for an unknown number or a folder without a path. Never throws.
    std::string SpecialFolderLocation(int eFolder) const;

    bool EditBox() const { return editBox_; }
    void EditBox(bool bState) { editBox_ = bState; }
    bool StatusText() const { return statusText_; }
    void StatusText(bool bState) { statusText_ = bState; }
    bool FileSystemOnly() const { return fileSystemOnly_; }
    void FileSystemOnly(bool bState) { fileSystemOnly_ = bState; }
    bool ValidateEditBox() const { return validateEditBox_; }
    void ValidateEditBox(bool bState) { validateEditBox_ = bState; }
    bool UseNewUI() const { return useNewUI_; }
    void UseNewUI(bool bState) { useNewUI_ = bState; }
    const std::string& Title() const { return title_; }
    void Title(std::string sTitle) { title_ = std::move(sTitle); }
    ui::WindowHandle hwndOwner() const { return hwndOwner_; }
    void hwndOwner(ui::WindowHandle lhWnd) { hwndOwner_ = lhWnd; }
    const std::string& InitialDir() const { return initialDir_; }
    void InitialDir(std::string sDir) { initialDir_ = std::move(sDir); }
    const std::string& RootDir() const { return rootDir_; }
    void RootDir(std::string sDir) { rootDir_ = std::move(sDir); }

    // Shows the dialog. Returns the chosen folder's path; empty when the user cancelled or
    // the chosen item has no file-system path. An exception that a listener let escape
    // during the dialog is thrown again here, after the dialog has closed.
    std::string BrowseForFolder();
    // The display name of the item chosen by the last BrowseForFolder (empty after a
    // cancel).
    const std::string& DisplayName() const { return lastDisplayName_; }
    // While the dialog is displayed: select a folder / set the status line.
    void SetFolder(std::string sPath);
    void SetStatus(const std::string& sText);

    // The listener of the events (nullptr: none). Not owned.
    void SetEventListener(cBrowseForFolderEvents* listener) { listener_ = listener; }

    // The flag word handed to the dialog: EditBox 0x10, StatusText 0x04, FileSystemOnly
    // 0x01 | 0x08, ValidateEditBox 0x20, UseNewUI 0x40.
    std::uint32_t BrowseFlags() const;

    // State, for inspection.
    bool IsShowing() const { return isShowing_; }
    ui::WindowHandle DialogWindow() const { return dialogWindow_; }
    ui::ItemId InitialFolderId() const { return initialFolderId_; }

  private:
    friend std::int32_t mBrowseForFolder::BrowseCallback(ui::WindowHandle, std::uint32_t,
                                                         std::intptr_t, std::intptr_t);

    // Resolves `path` to its full path (written back) and parses it into an identifier
    // (0 when the shell cannot parse it). Throws the system error when it cannot resolve.
    ui::ItemId PathToItemId(std::string& path) const;
    [[noreturn]] void RaiseNotDisplayed() const;
    [[noreturn]] void RaiseSystemError(int code) const;

    void OnInitialized(ui::WindowHandle dialog);
    void OnSelectionChanged(const std::string& path, bool& allowOk);
    void OnValidationFailed(const std::string& path, bool& keepOpen);
    void KeepFirstError();

    ui::WindowHandle hwndOwner_ = 0;
    std::string title_ = "Choose Folder";
    std::string initialDir_;
    std::string rootDir_;
    bool editBox_ = false;
    bool statusText_ = false;
    bool fileSystemOnly_ = false;
    bool validateEditBox_ = false;
    bool useNewUI_ = false;
    std::string lastDisplayName_;
    ui::ItemId initialFolderId_ = 0;
    bool isShowing_ = false;
    ui::WindowHandle dialogWindow_ = 0;
    cBrowseForFolderEvents* listener_ = nullptr;
    std::exception_ptr listenerError_;
};

// "<program name without extension>.cBrowseForFolder", the source of the picker's errors.
std::string PickerErrorSource();

}  // namespace tevrano::picker
