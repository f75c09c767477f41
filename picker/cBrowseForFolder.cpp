/*
 * Runs the modal folder dialog for one picker object and turns its outcome into a path.
 * BrowseForFolder converts the root and start folders into item identifiers, passes the dialog
 * this object's address and the module's callback, and waits until it closes. Meanwhile the
 * callback enters through the On... methods, which record the window and forward events to the
 * listener. The first exception from a listener is held back until the dialog is gone. SetStatus
 * and SetFolder depend on the state that is set up for that interval.
 */
#include "picker/cBrowseForFolder.h"

#include <filesystem>
#include <stdexcept>

#include "picker/mBrowseForFolder.h"
#include "platform/ProgramFolder.h"
#include "ui/FolderDialog.h"
#include "ui/Window.h"

namespace tevrano::picker {

namespace {

// Frees the identifiers of one BrowseForFolder however it ends.
struct ItemIdsGuard {
    // Pointers, not values, so that identifiers assigned after the guard was built are freed too.
    ui::ItemId* ids[3];
    ~ItemIdsGuard() {
        // Zeroing matters for initialFolderId_, a member that outlives the call and would
        // otherwise keep a freed identifier.
        for (ui::ItemId* id : ids) {
            mBrowseForFolder::FreeItemId(*id);
            *id = 0;
        }
    }
};

}  // namespace

std::string PickerErrorSource() {
    // Stays empty when the program's file cannot be determined; the source is then just
    // ".cBrowseForFolder".
    std::string program;
    try {
        program = std::filesystem::path(platform::ProgramFile()).stem().string();
    } catch (const std::runtime_error&) {
    }
    return program + ".cBrowseForFolder";
}

std::uint32_t cBrowseForFolder::BrowseFlags() const {
    // The options combine freely: EditBox with FileSystemOnly gives 0x10 | 0x01 | 0x08 = 0x19.
    std::uint32_t flags = 0;
    if (editBox_)
        flags |= ui::kBrowseEditBox;
    if (statusText_)
        flags |= ui::kBrowseStatusText;
    if (fileSystemOnly_)
        flags |= ui::kBrowseReturnOnlyFsDirs | ui::kBrowseReturnFsAncestors;
    if (validateEditBox_)
        flags |= ui::kBrowseValidate;
    if (useNewUI_)
        flags |= ui::kBrowseNewDialogStyle;
    return flags;
}

std::string cBrowseForFolder::BrowseForFolder() {
    ui::ItemId root = 0;
    ui::ItemId chosen = 0;
    // Declared after the variables it points to, so it is destroyed before them. It also covers a
    // throw from PathToItemId below.
    ItemIdsGuard guard{{&root, &chosen, &initialFolderId_}};

    std::string displayName;
    ui::BrowseInfo info;
    info.owner = hwndOwner_;
    info.displayName = &displayName;
    info.title = title_;
    info.flags = BrowseFlags();
    info.image = 0;
    if (!rootDir_.empty())
        root = PathToItemId(rootDir_);
    info.root = root;
    if (!initialDir_.empty())
        initialFolderId_ = PathToItemId(initialDir_);
    // BrowseCallback casts this value back to the picker, so the object must stay in place while
    // the dialog is open.
    info.userData = reinterpret_cast<std::intptr_t>(this);
    info.callback = &mBrowseForFolder::BrowseCallback;

    listenerError_ = nullptr;
    // Set before the call, because the listener may use SetStatus and SetFolder while it runs.
    isShowing_ = true;
    chosen = ui::BrowseForFolder(info);
    dialogWindow_ = 0;
    isShowing_ = false;

    // Stored before any rethrow, so DisplayName is up to date even when a listener failed.
    lastDisplayName_ = displayName;
    std::string result = mBrowseForFolder::ItemIdToPath(chosen);
    if (listenerError_) {
        std::exception_ptr error = listenerError_;
        listenerError_ = nullptr;
        std::rethrow_exception(error);
    }
    return result;
}

void cBrowseForFolder::SetStatus(const std::string& sText) {
    if (!isShowing_)
        RaiseNotDisplayed();
    ui::SendDialogMessage(dialogWindow_, ui::kSetStatusText, 0,
                          reinterpret_cast<std::intptr_t>(sText.c_str()));
}

// Taken by value because PathToItemId writes the full path back into its argument.
void cBrowseForFolder::SetFolder(std::string sPath) {
    if (!isShowing_)
        RaiseNotDisplayed();
    const ui::ItemId id = PathToItemId(sPath);
    ui::SendDialogMessage(dialogWindow_, ui::kSetSelection, 0, static_cast<std::intptr_t>(id));
    mBrowseForFolder::FreeItemId(id);
    ui::SetFocus(dialogWindow_);
}

std::string cBrowseForFolder::SpecialFolderLocation(int eFolder) const {
    try {
        // The return code is dropped: an `id` still at 0 becomes empty text in ItemIdToPath.
        ui::ItemId id = 0;
        (void)ui::GetSpecialFolderLocation(hwndOwner_, eFolder, id);
        std::string result = mBrowseForFolder::ItemIdToPath(id);
        mBrowseForFolder::FreeItemId(id);
        return result;
    } catch (...) {
        return {};
    }
}

ui::ItemId cBrowseForFolder::PathToItemId(std::string& path) const {
    std::string full;
    const int error = ui::ResolveFullPath(path, full);
    if (error != 0)
        RaiseSystemError(error);
    // Written back before parsing, so the property shows the full path even when the shell knows
    // no such folder and 0 is returned. The caller has to free the identifier.
    path = full;
    ui::ItemId id = 0;
    if (ui::ParseDisplayName(full, id) != 0)
        return 0;
    return id;
}

void cBrowseForFolder::RaiseNotDisplayed() const {
    throw PickerError(kPickerErrNotDisplayed, PickerErrorSource(), kPickerNotDisplayedText);
}

void cBrowseForFolder::RaiseSystemError(int code) const {
    // Added as unsigned numbers, where wrapping is defined: code 3 gives 0x80047148 + 3 =
    // 0x8004714B.
    const auto number = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(kPickerSystemErrorBase) + static_cast<std::uint32_t>(code));
    throw PickerError(number, PickerErrorSource(), ui::SystemErrorText(code));
}

void cBrowseForFolder::OnInitialized(ui::WindowHandle dialog) {
    // Stored before the listener is called, so that it can already use SetStatus and SetFolder in
    // Initialized.
    dialogWindow_ = dialog;
    if (listener_ == nullptr)
        return;
    try {
        listener_->Initialized();
    } catch (...) {
        KeepFirstError();
    }
}

void cBrowseForFolder::OnSelectionChanged(const std::string& path, bool& allowOk) {
    if (listener_ == nullptr)
        return;
    try {
        listener_->SelectionChanged(path, allowOk);
    } catch (...) {
        KeepFirstError();
    }
}

void cBrowseForFolder::OnValidationFailed(const std::string& path, bool& keepOpen) {
    if (listener_ == nullptr)
        return;
    try {
        listener_->ValidationFailed(path, keepOpen);
    } catch (...) {
        KeepFirstError();
    }
}

// Must be called from inside a catch block, since std::current_exception is null elsewhere.
void cBrowseForFolder::KeepFirstError() {
    // Nothing may unwind through the dialog's event loop; the first escaped error is thrown
    // again when BrowseForFolder returns.
    if (!listenerError_)
        listenerError_ = std::current_exception();
}

}  // namespace tevrano::picker
