// The folder picker's module: the dialog's callback and the helpers for item identifiers.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ShellItems.h"

namespace tevrano::picker::mBrowseForFolder {

// The dialog's callback. `lpData` is the address of the cBrowseForFolder that shows the
// dialog, or 0. See ui/FolderDialog.h for the messages.
std::int32_t BrowseCallback(ui::WindowHandle hWnd, std::uint32_t uMsg, std::intptr_t lParam,
                            std::intptr_t lpData);

// The file-system path of an identifier; empty text for 0 or an item without one.
std::string ItemIdToPath(ui::ItemId id);

// The shell's allocator, which releases identifiers (process-wide, never released).
ui::ItemAllocator& Allocator();

// Releases an identifier when it is not 0.
void FreeItemId(ui::ItemId id);

}  // namespace tevrano::picker::mBrowseForFolder
