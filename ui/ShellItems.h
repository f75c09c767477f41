// Item identifiers of the shell layer: opaque handles that name a folder or file of the
// file system, or a virtual place without a file-system path (such as "Computer").
//
// Identifiers are allocated by this layer and must be released with the allocator's Free
// (ShellAllocator().Free). The layer keeps count of live identifiers, so tests can check
// that a client leaks none. Everything here runs on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tevrano::ui {

// An item identifier; 0 means none.
using ItemId = std::uintptr_t;
// A window handle of this layer (see Window.h); 0 means none.
using WindowHandle = std::intptr_t;

// Special-folder numbers accepted by GetSpecialFolderLocation (the shell's classic CSIDL
// numbers). Virtual places have no file-system path.
enum SpecialFolder : int {
    kSpecialDesktop = 0x0000,           // the desktop folder
    kSpecialInternet = 0x0001,          // virtual
    kSpecialControls = 0x0003,          // virtual
    kSpecialPrinters = 0x0004,          // virtual
    kSpecialPersonal = 0x0005,          // documents
    kSpecialBitBucket = 0x000A,         // virtual (the trash)
    kSpecialMyMusic = 0x000D,           // music
    kSpecialMyVideo = 0x000E,           // videos
    kSpecialDesktopDirectory = 0x0010,  // the desktop folder
    kSpecialDrives = 0x0011,            // virtual ("Computer")
    kSpecialNetwork = 0x0012,           // virtual
    kSpecialFonts = 0x0014,             // the user's font folder
    kSpecialAppData = 0x001A,           // the user's configuration folder
    kSpecialLocalAppData = 0x001C,      // the user's data folder
    kSpecialInternetCache = 0x0020,     // the user's cache folder
    kSpecialMyPictures = 0x0027,        // pictures
    kSpecialProfile = 0x0028,           // the user's home folder
};

// The display name of the virtual "Computer" place.
inline constexpr const char* kComputerDisplayName = "Computer";

// The process-wide allocator that releases identifiers. It is never destroyed.
class ItemAllocator {
  public:
    // Releases an identifier; 0 and unknown identifiers are ignored.
    void Free(ItemId id);
};
ItemAllocator& ShellAllocator();

// Allocates an identifier for an existing path or a virtual place. Used by the dialog;
// clients get identifiers from ParseDisplayName and GetSpecialFolderLocation.
ItemId AllocateFileSystemItem(const std::string& fullPath);
ItemId AllocateVirtualItem(const std::string& displayName);

// Turns a full path into an identifier. Succeeds (result 0, `id` set) when something exists
// at the path; otherwise `id` is 0 and the result is the system error code.
int ParseDisplayName(const std::string& fullPath, ItemId& id);

// The file-system path of an identifier, without a trailing "/" (except "/" itself).
// False for 0, for an unknown identifier and for a virtual place.
bool GetPathFromItem(ItemId id, std::string& path);

// The item's display name: its last path component ("/" for the root), or the virtual
// place's name. Empty for 0 or an unknown identifier.
std::string DisplayNameOfItem(ItemId id);

// The identifier of a special folder. Result 0 on success; otherwise an error code and
// `id` is left unchanged. The owner window is accepted for the shell's sake and unused.
int GetSpecialFolderLocation(WindowHandle owner, int folder, ItemId& id);

// Number of identifiers allocated and not yet freed.
std::size_t LiveItemCount();

// Resolves a path to a full path the way the system resolves a name against the current
// folder: a relative path is joined to the current folder, "." and ".." and repeated "/"
// are folded; nothing needs to exist and symbolic links are not followed. A trailing "/"
// is kept. There is no length limit. Result 0 on success, otherwise the system error code
// (EINVAL for empty text or an embedded NUL, or the reason the current folder is unknown).
int ResolveFullPath(const std::string& path, std::string& full);

// The system's text for an error code (strerror), or empty text for an unknown code.
std::string SystemErrorText(int code);

}  // namespace tevrano::ui
