/*
 * Keeps the state of the folder dialog and decides how each action changes it. Open, Select and
 * OpenComputer end in Place, which stores the new place, lets the listener redraw, then tells the
 * client through ReportSelection. PressOk and Cancel end the dialog, after which navigation,
 * typing and selection reports do nothing. Start has to be called once before selections are
 * reported, and TakeResult collects the item at the end.
 */
#include "ui/FolderDialogRules.h"

#include <filesystem>
#include <system_error>

namespace tevrano::ui {

namespace {

namespace fs = std::filesystem;

// The error_code overload makes a path that cannot be examined count as no folder instead of
// throwing. Links to folders count as folders.
bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// symlink_status does not follow links, so a dangling link counts as existing and NewFolderName
// will not pick its name.
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The folder that holds `path` ("" above "/": the Computer place).
std::string ParentOf(const std::string& path) {
    if (path.empty() || path == "/")
        return {};
    // Expects no trailing slash: "/home/a" gives "/home", while "/home" has its slash at 0 and
    // gives "/".
    const auto slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The character after the root must be a slash, so "/srv/data2" is not inside "/srv/data".
bool IsInside(const std::string& path, const std::string& root) {
    if (root.empty() || root == "/")
        return !path.empty();
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

}  // namespace

FolderDialogRules::FolderDialogRules(const BrowseInfo& info, WindowHandle dialog, std::string home)
    : info_(info), dialog_(dialog) {
    std::string rootPath;
    if (info_.root != 0 && GetPathFromItem(info_.root, rootPath) && IsFolder(rootPath))
        root_ = rootPath;
    home = WithoutTrailingSlash(std::move(home));
    const std::string start = !root_.empty() ? root_ : IsFolder(home) ? home : std::string("/");
    // Nothing is reported from here, since starting_ is still true and no change listener is set
    // yet.
    Place(false, start, start);
}

FolderDialogRules::~FolderDialogRules() {
    if (result_ != 0)
        ShellAllocator().Free(result_);
}

std::string FolderDialogRules::SelectedDisplayName() const {
    if (computer_)
        return kComputerDisplayName;
    const ItemId id = selected_.empty() ? 0 : AllocateFileSystemItem(selected_);
    std::string name = DisplayNameOfItem(id);
    ShellAllocator().Free(id);
    return name;
}

bool FolderDialogRules::CanMakeFolder() const {
    return Has(kBrowseNewDialogStyle) && !finished_ && !computer_ && IsFolder(selected_);
}

std::string FolderDialogRules::NewFolderName(const std::string& folder) {
    const std::string base = "New Folder";
    std::string name = base;
    for (int n = 2; Exists(folder + "/" + name); ++n)
        name = base + " (" + std::to_string(n) + ")";
    return name;
}

ItemId FolderDialogRules::TakeResult() {
    const ItemId result = result_;
    // Clearing the member hands ownership to the caller: the destructor then frees nothing, and a
    // second call returns 0.
    result_ = 0;
    return result;
}

void FolderDialogRules::Start() {
    // starting_ is still true during this call, so a client that sets a selection from it causes
    // one report of the final place, not one for the home folder and another for its own.
    Call(kBrowseInitialized, 0);
    starting_ = false;
    ReportSelection();
}

std::string FolderDialogRules::InShownFolder(const std::string& name) const {
    if (!name.empty() && name.front() == '/')
        return name;
    // A shown "/" is reduced to empty text first, so "etc" becomes "/etc" and not "//etc".
    return (shown_ == "/" ? std::string() : shown_) + "/" + name;
}

std::string FolderDialogRules::Confined(const std::string& path) const {
    return root_.empty() || IsInside(path, root_) ? path : root_;
}

void FolderDialogRules::Open(const std::string& path) {
    std::string full;
    if (finished_ || path.empty() || ResolveFullPath(path, full) != 0)
        return;
    full = Confined(WithoutTrailingSlash(full));
    if (IsFolder(full)) {
        Place(false, full, full);
    } else if (Exists(full)) {
        Open(ParentOf(full));  // a file: its folder
    }
}

void FolderDialogRules::Select(const std::string& nameOrPath) {
    if (finished_ || nameOrPath.empty())
        return;
    std::string full;
    if (ResolveFullPath(InShownFolder(nameOrPath), full) != 0)
        return;
    full = WithoutTrailingSlash(full);
    if (!root_.empty() && !IsInside(full, root_)) {
        Open(root_);
    } else if (!IsFolder(full)) {
        // An empty shown folder means the Computer place, so the first argument keeps that place
        // selected.
        Place(shown_.empty(), shown_, shown_);
    } else {
        // Selecting the root itself would show its parent; with root "/srv/data" the parent "/srv"
        // is confined back to "/srv/data".
        Place(false, Confined(ParentOf(full)), full);
    }
}

void FolderDialogRules::OpenComputer() {
    if (finished_)
        return;
    if (!root_.empty()) {
        Open(root_);
        return;
    }
    Place(true, std::string(), std::string());
}

void FolderDialogRules::Type(const std::string& text) {
    if (finished_)
        return;
    edit_ = text;
    // Text that is not blank enables OK even at the Computer place, because PressOk tries the
    // typed name before the selection. It also lifts a disable sent by the client.
    ok_ = !(computer_ && Has(kBrowseReturnOnlyFsDirs)) || !IsBlank(text);
    Changed();
}

void FolderDialogRules::PressOk() {
    if (!ok_ || finished_)
        return;
    if (Has(kBrowseEditBox) && !IsBlank(edit_)) {
        std::string full;
        // A typed folder ends the dialog directly, without becoming the selection or being
        // reported as one. A folder outside the root is handled like a name that is no folder.
        if (ResolveFullPath(InShownFolder(edit_), full) == 0 && IsFolder(full) &&
            (root_.empty() || IsInside(WithoutTrailingSlash(full), root_))) {
            Finish(AllocateFileSystemItem(WithoutTrailingSlash(full)));
            return;
        }
        if (Has(kBrowseValidate)) {
            // The copy keeps the pointer given to the callback valid even if the edit text is
            // replaced during the call. Without a callback Call returns 0, so the dialog closes
            // with no item.
            const std::string typed = edit_;
            if (Call(kBrowseValidateFailed, reinterpret_cast<std::intptr_t>(typed.c_str())) == 0)
                Finish(0);
            return;
        }
        // Without validation a name that is no folder is ignored: the selection is taken.
    }
    if (computer_) {
        Finish(AllocateVirtualItem(kComputerDisplayName));
    } else if (!selected_.empty()) {
        Finish(AllocateFileSystemItem(selected_));
    }
}

void FolderDialogRules::Cancel() {
    if (finished_)
        return;
    finished_ = true;
    Changed();
}

std::intptr_t FolderDialogRules::Receive(std::uint32_t message, std::intptr_t wParam,
                                         std::intptr_t lParam) {
    switch (message) {
        case kSetStatusText:
            // The text is copied into status_, so the client's buffer need not outlive the
            // message.
            status_ = lParam == 0 ? std::string() : reinterpret_cast<const char*>(lParam);
            Changed();
            return 0;
        case kEnableOk:
            ok_ = lParam != 0;
            Changed();
            return 0;
        case kSetSelection: {
            std::string path;
            if (wParam != 0) {
                if (lParam == 0 ||
                    ResolveFullPath(reinterpret_cast<const char*>(lParam), path) != 0)
                    return 0;
            } else {
                const ItemId id = static_cast<ItemId>(lParam);
                // An item without a path is recognised as the Computer place by its display name;
                // other such items are ignored.
                if (!GetPathFromItem(id, path)) {
                    if (id != 0 && DisplayNameOfItem(id) == kComputerDisplayName)
                        OpenComputer();
                    return 0;
                }
            }
            Open(path);
            return 0;
        }
        default:
            return 0;
    }
}

std::int32_t FolderDialogRules::Call(std::uint32_t message, std::intptr_t value) {
    if (info_.callback == nullptr)
        return 0;
    return info_.callback(dialog_, message, value, info_.userData);
}

// The strings are taken by value because Select passes shown_ itself for both, and moving from a
// reference to the member would empty it.
void FolderDialogRules::Place(bool computer, std::string shown, std::string selected) {
    computer_ = computer;
    shown_ = std::move(shown);
    selected_ = std::move(selected);
    Changed();
    ReportSelection();
}

void FolderDialogRules::ReportSelection() {
    if (starting_ || finished_)
        return;
    if (reported_ && reportedComputer_ == computer_ && reportedPath_ == selected_)
        return;
    // Recorded before the callback runs, because the client may send kSetSelection from inside it.
    // Choosing the same folder again is then not reported, which ends the recursion.
    reported_ = true;
    reportedComputer_ = computer_;
    reportedPath_ = selected_;
    // Reset before the callback, so that a kEnableOk sent from inside it has the last word for
    // this selection.
    ok_ = !(computer_ && Has(kBrowseReturnOnlyFsDirs));
    Changed();
    const ItemId id =
        computer_ ? AllocateVirtualItem(kComputerDisplayName) : AllocateFileSystemItem(selected_);
    Call(kBrowseSelChanged, static_cast<std::intptr_t>(id));
    ShellAllocator().Free(id);
}

void FolderDialogRules::Finish(ItemId chosen) {
    // The result and the finished flag are both set before the listener hears of it, since the
    // view closes in response.
    result_ = chosen;
    finished_ = true;
    Changed();
}

void FolderDialogRules::Changed() {
    if (changed_)
        changed_();
}

}  // namespace tevrano::ui
