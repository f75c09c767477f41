/*
 * Keeps a process-wide table from identifier to item and turns paths, special-folder numbers and
 * virtual place names into entries of it. Each entry point that makes an identifier ends in
 * Allocate, and lookups go through Find, so the table alone decides whether an identifier is live.
 * An entry stays until Free erases it, so callers must pair each identifier they receive with one
 * Free. The table has no lock and relies on use from a single thread. ResolveFullPath and
 * SystemErrorText stand apart and never touch it.
 */
#include "ui/ShellItems.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

namespace tevrano::ui {

namespace {

struct Item {
    bool isVirtual = false;
    std::string path;  // full path, no trailing "/" (except "/")
    std::string displayName;
};

struct ItemTable {
    std::map<ItemId, Item> items;
    // Only counts up from 1, so 0 stays free to mean none and a freed number is not handed out
    // again for another item.
    ItemId next = 1;
};

ItemTable& Table() {
    // Because the table is never destroyed, calls made while other static objects are being torn
    // down still find it.
    static ItemTable* table = new ItemTable;  // process-wide, never released
    return *table;
}

// Does not look for an equal item: the same path allocated twice gives two identifiers, and each
// needs its own Free.
ItemId Allocate(Item item) {
    ItemTable& table = Table();
    const ItemId id = table.next++;
    table.items.emplace(id, std::move(item));
    return id;
}

// The pointer leads into the map's node. Later insertions do not move it, but freeing this
// identifier leaves it dangling, so callers copy what they need at once.
const Item* Find(ItemId id) {
    if (id == 0)
        return nullptr;
    const ItemTable& table = Table();
    const auto it = table.items.find(id);
    return it == table.items.end() ? nullptr : &it->second;
}

std::string WithoutTrailingSlash(std::string path) {
    // The size test keeps the root: "///" shrinks to "/", not to empty text.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Expects trailing slashes to be gone already: "/srv/data" gives "data", while "/srv/data/" would
// give empty text.
std::string LastComponent(const std::string& path) {
    if (path == "/")
        return path;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CurrentFolder(int& error) {
    std::vector<char> buffer(256);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            error = 0;
            return std::string(buffer.data());
        }
        // ERANGE means only that the buffer was too short, so it doubles (256, 512, 1024 and so
        // on) and the call is repeated. Any other error ends the loop.
        if (errno != ERANGE) {
            error = errno;
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string StandardFolder(QStandardPaths::StandardLocation location) {
    return QStandardPaths::writableLocation(location).toStdString();
}

}  // namespace

void ItemAllocator::Free(ItemId id) {
    if (id != 0)
        Table().items.erase(id);
}

ItemAllocator& ShellAllocator() {
    static ItemAllocator allocator;
    return allocator;
}

ItemId AllocateFileSystemItem(const std::string& fullPath) {
    // The path is trimmed first because the display name is cut from the trimmed text:
    // "/srv/data/" is stored as "/srv/data" and shown as "data".
    Item item;
    item.path = WithoutTrailingSlash(fullPath);
    item.displayName = LastComponent(item.path);
    return Allocate(std::move(item));
}

ItemId AllocateVirtualItem(const std::string& displayName) {
    Item item;
    item.isVirtual = true;
    item.displayName = displayName;
    return Allocate(std::move(item));
}

int ParseDisplayName(const std::string& fullPath, ItemId& id) {
    // Cleared before any check, so each failing return leaves 0 in `id`.
    id = 0;
    // An embedded NUL has to be refused here, since stat would see only the text before it and
    // might check a different path.
    if (fullPath.empty() || fullPath.front() != '/' || fullPath.find('\0') != std::string::npos)
        return EINVAL;
    struct stat st {};
    // stat follows symbolic links, so a link whose target is gone fails even though the link
    // itself exists.
    if (::stat(fullPath.c_str(), &st) != 0)
        return errno;
    id = AllocateFileSystemItem(fullPath);
    return 0;
}

bool GetPathFromItem(ItemId id, std::string& path) {
    const Item* item = Find(id);
    if (item == nullptr || item->isVirtual)
        return false;
    path = item->path;
    return true;
}

std::string DisplayNameOfItem(ItemId id) {
    const Item* item = Find(id);
    return item == nullptr ? std::string() : item->displayName;
}

int GetSpecialFolderLocation(WindowHandle /*owner*/, int folder, ItemId& id) {
    std::string path;
    // Virtual places allocate and return inside the switch. The others only set `path` and share
    // the check and allocation after it.
    switch (folder) {
        case kSpecialInternet:
            id = AllocateVirtualItem("Internet");
            return 0;
        case kSpecialControls:
            id = AllocateVirtualItem("Control Panel");
            return 0;
        case kSpecialPrinters:
            id = AllocateVirtualItem("Printers");
            return 0;
        case kSpecialBitBucket:
            id = AllocateVirtualItem("Trash");
            return 0;
        case kSpecialDrives:
            id = AllocateVirtualItem(kComputerDisplayName);
            return 0;
        case kSpecialNetwork:
            id = AllocateVirtualItem("Network");
            return 0;
        case kSpecialDesktop:
        case kSpecialDesktopDirectory:
            path = StandardFolder(QStandardPaths::DesktopLocation);
            break;
        case kSpecialPersonal:
            path = StandardFolder(QStandardPaths::DocumentsLocation);
            break;
        case kSpecialMyMusic:
            path = StandardFolder(QStandardPaths::MusicLocation);
            break;
        case kSpecialMyVideo:
            path = StandardFolder(QStandardPaths::MoviesLocation);
            break;
        case kSpecialFonts:
            path = StandardFolder(QStandardPaths::FontsLocation);
            break;
        case kSpecialAppData:
            path = StandardFolder(QStandardPaths::GenericConfigLocation);
            break;
        case kSpecialLocalAppData:
            path = StandardFolder(QStandardPaths::GenericDataLocation);
            break;
        case kSpecialInternetCache:
            path = StandardFolder(QStandardPaths::GenericCacheLocation);
            break;
        case kSpecialMyPictures:
            path = StandardFolder(QStandardPaths::PicturesLocation);
            break;
        case kSpecialProfile:
            path = StandardFolder(QStandardPaths::HomeLocation);
            break;
        default:
            return EINVAL;
    }
    // Qt returns empty text when it cannot determine a location. Returning here keeps an item
    // without a path out of the table.
    if (path.empty())
        return ENOENT;
    // A special folder has its identifier even when the folder has not been made yet.
    id = AllocateFileSystemItem(path);
    return 0;
}

std::size_t LiveItemCount() {
    return Table().items.size();
}

int ResolveFullPath(const std::string& path, std::string& full) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return EINVAL;
    std::string joined;
    if (path.front() == '/') {
        joined = path;
    } else {
        int error = 0;
        joined = CurrentFolder(error);
        if (error != 0)
            return error;
        joined += '/';
        joined += path;
    }
    // Fold the components: "", "." vanish, ".." takes one off (never above the root).
    std::vector<std::string_view> parts;
    // The parts are views into `joined`, which must stay alive and unchanged until the result is
    // put together.
    const std::string_view text(joined);
    std::size_t start = 0;
    // The bound includes the size itself so that text ending in "/" yields one last empty part,
    // which is dropped. After the final part, `start` is size + 1 and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view part = text.substr(start, end - start);
        // Works on the text alone: "/srv/a/../b" becomes "/srv/b", and "/../b" becomes "/b"
        // because there is nothing left to take off.
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const auto& part : parts) {
        result += '/';
        result += part;
    }
    // An empty result means everything folded away, as in "/srv/..", and stands for the root.
    // Otherwise a slash that ended the input is put back: "/srv/./a/" gives "/srv/a/".
    if (result.empty() || (path.back() == '/' && result.back() != '/'))
        result += '/';
    // Written last, so `full` keeps its old value on an error and may be the same string as
    // `path`.
    full = std::move(result);
    return 0;
}

std::string SystemErrorText(int code) {
    // This GNU call returns null for an unknown code, and a std::string must not be built from
    // null.
    const char* text = ::strerrordesc_np(code);
    return text == nullptr ? std::string() : std::string(text);
}

}  // namespace tevrano::ui
