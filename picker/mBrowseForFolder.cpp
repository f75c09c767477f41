/*
 * Translates the folder dialog's messages into calls on the picker and wraps the handling of shell
 * identifiers. BrowseCallback gets the picker through `lpData`, answers by sending messages back
 * to the dialog, and lets the picker's listener adjust the outcome. Identifiers are plain numbers
 * with 0 for "none", which FreeItemId and ItemIdToPath both accept.
 */
#include "picker/mBrowseForFolder.h"

#include "picker/cBrowseForFolder.h"
#include "ui/FolderDialog.h"

namespace tevrano::mBrowseForFolder {

namespace {

void Send(shell::WindowHandle dialog, std::uint32_t message, std::intptr_t value) {
    shell::SendDialogMessage(dialog, message, 0, value);
}

// The result points into `text`, so the string must live until the message is sent; callers pass
// named locals, not temporaries.
std::intptr_t TextValue(const std::string& text) {
    return reinterpret_cast<std::intptr_t>(text.c_str());
}

}  // namespace

shell::ItemAllocator& Allocator() {
    // Looked up at the first call and kept, so later calls use the same allocator.
    static shell::ItemAllocator* allocator = &shell::ShellAllocator();
    return *allocator;
}

void FreeItemId(shell::ItemId id) {
    if (id != 0)
        Allocator().Free(id);
}

std::string ItemIdToPath(shell::ItemId id) {
    std::string path;
    // On failure anything already written to `path` is dropped and empty text is returned.
    if (id == 0 || !shell::GetPathFromItem(id, path))
        return {};
    return path;
}

std::int32_t BrowseCallback(shell::WindowHandle hWnd, std::uint32_t uMsg, std::intptr_t lParam,
                            std::intptr_t lpData) {
    auto* picker = reinterpret_cast<cBrowseForFolder*>(lpData);
    switch (uMsg) {
        case shell::kBrowseInitialized:
            if (picker == nullptr)
                return 0;
            // Selected before the listener hears of the dialog, so a SetFolder in Initialized has
            // the last word.
            if (picker->initialFolderId_ != 0)
                Send(hWnd, shell::kSetSelection,
                     static_cast<std::intptr_t>(picker->initialFolderId_));
            picker->OnInitialized(hWnd);
            return 0;
        case shell::kBrowseSelChanged: {
            const std::string path = ItemIdToPath(static_cast<shell::ItemId>(lParam));
            // Sent before the listener runs, so its own SetStatus replaces this text. An item
            // without a path clears the line.
            Send(hWnd, shell::kSetStatusText, TextValue(path));
            if (picker != nullptr) {
                bool allowOk = true;
                picker->OnSelectionChanged(path, allowOk);
                if (!allowOk)
                    Send(hWnd, shell::kEnableOk, 0);
            }
            return 0;
        }
        case shell::kBrowseValidateFailed: {
            Send(hWnd, shell::kEnableOk, 0);
            const char* typed = reinterpret_cast<const char*>(lParam);
            // The null test matters because building a std::string from a null pointer is
            // undefined.
            const std::string text = "Path invalid: " + std::string(typed != nullptr ? typed : "");
            Send(hWnd, shell::kSetStatusText, TextValue(text));
            if (picker == nullptr)
                return 0;
            bool keepOpen = false;
            picker->OnValidationFailed(text, keepOpen);
            // 1 keeps the dialog open and 0 closes it; with no picker or no listener it closes.
            return keepOpen ? 1 : 0;
        }
        default:
            return 0;
    }
}

}  // namespace tevrano::mBrowseForFolder
