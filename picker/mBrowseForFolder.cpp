/*
 * Answers the folder dialog's messages and provides the helpers that turn item identifiers into
 * paths and free them. BrowseCallback gets the picker back from lpData, does its own work on the
 * dialog, then hands the event to the picker's On... methods. Their bool results become a further
 * message or the callback's return value. An identifier of 0 stands for no item.
 */
#include "picker/mBrowseForFolder.h"

#include "picker/cBrowseForFolder.h"
#include "ui/FolderDialog.h"

namespace tevrano::picker::mBrowseForFolder {

namespace {

void Send(ui::WindowHandle dialog, std::uint32_t message, std::intptr_t value) {
    ui::SendDialogMessage(dialog, message, 0, value);
}

// The result points into `text`, so the string must outlive the Send; the callers below keep it in
// a named local.
std::intptr_t TextValue(const std::string& text) {
    return reinterpret_cast<std::intptr_t>(text.c_str());
}

}  // namespace

ui::ItemAllocator& Allocator() {
    static ui::ItemAllocator* allocator = &ui::ShellAllocator();
    return *allocator;
}

void FreeItemId(ui::ItemId id) {
    if (id != 0)
        Allocator().Free(id);
}

std::string ItemIdToPath(ui::ItemId id) {
    std::string path;
    if (id == 0 || !ui::GetPathFromItem(id, path))
        return {};
    return path;
}

std::int32_t BrowseCallback(ui::WindowHandle hWnd, std::uint32_t uMsg, std::intptr_t lParam,
                            std::intptr_t lpData) {
    auto* picker = reinterpret_cast<cBrowseForFolder*>(lpData);
    switch (uMsg) {
        case ui::kBrowseInitialized:
            if (picker == nullptr)
                return 0;
            // The start folder is selected before the listener hears of the dialog, so a SetFolder
            // made in Initialized comes later and is not overridden.
            if (picker->initialFolderId_ != 0)
                Send(hWnd, ui::kSetSelection, static_cast<std::intptr_t>(picker->initialFolderId_));
            picker->OnInitialized(hWnd);
            return 0;
        case ui::kBrowseSelChanged: {
            const std::string path = ItemIdToPath(static_cast<ui::ItemId>(lParam));
            // Sent before the listener runs, so a status text it sets itself replaces the path.
            Send(hWnd, ui::kSetStatusText, TextValue(path));
            if (picker != nullptr) {
                bool allowOk = true;
                picker->OnSelectionChanged(path, allowOk);
                if (!allowOk)
                    Send(hWnd, ui::kEnableOk, 0);
            }
            return 0;
        }
        case ui::kBrowseValidateFailed: {
            Send(hWnd, ui::kEnableOk, 0);
            const char* typed = reinterpret_cast<const char*>(lParam);
            const std::string text = "Path invalid: " + std::string(typed != nullptr ? typed : "");
            Send(hWnd, ui::kSetStatusText, TextValue(text));
            if (picker == nullptr)
                return 0;
            // Without a listener, or with one that leaves it alone, this stays false and the
            // callback returns 0, which lets the dialog close.
            bool keepOpen = false;
            picker->OnValidationFailed(text, keepOpen);
            return keepOpen ? 1 : 0;
        }
        default:
            return 0;
    }
}

}  // namespace tevrano::picker::mBrowseForFolder
