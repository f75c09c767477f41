/*
 * Makes scratch files and folders whose names carry their maker's process id, and later uses that
 * id to find what ended processes left behind. Pattern builds such a name and ProcessOfName takes
 * it apart, so the two must change together. RunFolder and ScratchFile each own one path and
 * remove it when they go; LeftoverTemporaries and RemoveLeftoverTemporaries clear up after
 * processes that never got that far.
 */
#include "support/TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "support/FileSystem.h"

namespace tevrano::support {

namespace {

// `pattern` as a writable, NUL-ended buffer for mkdtemp and mkstemp.
std::vector<char> Buffer(const std::string& pattern) {
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return buf;
}

// "<root>/<prefix><pid>-XXXXXX": the process id tells a leftover of a program that no longer
// runs from the files of one that does.
std::string Pattern(const std::string& root, const std::string& prefix) {
    // The six X stay last, since mkdtemp and mkostemp replace just these.
    return (root == "/" ? "" : root) + "/" + prefix + std::to_string(::getpid()) + "-XXXXXX";
}

// The process id in a name "tevrano-<word>[-<word>...]-<pid>-<6 letters or digits>[.htm]",
// or 0 when the name has another form.
pid_t ProcessOfName(const std::string& name) {
    // Traced: "tevrano-php-1234-aB3dE9.htm" loses ".htm", then "-aB3dE9"; the last dash of
    // "tevrano-php-1234" is at 11, and the digits after it give 1234.
    std::string rest = name;
    if (rest.size() > 4 && rest.compare(rest.size() - 4, 4, ".htm") == 0)
        rest.resize(rest.size() - 4);
    // 8 for "tevrano-" and 7 for the dash and random part; shorter names would make the
    // subtractions below wrap round.
    if (rest.rfind("tevrano-", 0) != 0 || rest.size() < 8 + 7)
        return 0;
    const std::string random = rest.substr(rest.size() - 6);
    for (char c : random) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return 0;
    }
    if (rest[rest.size() - 7] != '-')
        return 0;
    rest.resize(rest.size() - 7);
    const auto dash = rest.rfind('-');
    const std::string digits = rest.substr(dash + 1);
    // A dash at 7 or 8 means that no word precedes the id. Nine digits at most keep the value
    // within a 32-bit pid_t and std::stol from throwing.
    if (dash <= 8 || digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return static_cast<pid_t>(std::stol(digits));
}

}  // namespace

std::string TemporaryFolderRoot() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && tmp[0] == '/') {
        std::string root = tmp;
        // Stops at one character, so that "/" itself survives.
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        struct stat st {};
        if (::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return root;
    }
    return "/tmp";
}

std::string MakeTemporaryFolder(const std::string& prefix) {
    return MakeTemporaryFolderIn(TemporaryFolderRoot(), prefix);
}

std::string MakeTemporaryFolderIn(const std::string& root, const std::string& prefix) {
    std::vector<char> name = Buffer(Pattern(root, prefix));
    if (::mkdtemp(name.data()) == nullptr) {
        // Saved first, because building the message may change errno.
        const int err = errno;
        throw FileSystemError(
            err, "Cannot make a temporary folder in '" + root + "': " + std::strerror(err));
    }
    return name.data();
}

void RemoveFolderTree(const std::string& folder) {
    if (folder.empty())
        return;
    std::error_code ec;
    // symlink_status looks at the entry itself, so a dangling link still counts as there. The
    // bound ends the loop when something cannot be removed.
    for (int i = 0; i < 20 && std::filesystem::exists(std::filesystem::symlink_status(folder, ec));
         ++i)
        std::filesystem::remove_all(folder, ec);
}

RunFolder::RunFolder(const std::string& prefix) {
    try {
        path_ = MakeTemporaryFolder(prefix);
    } catch (const FileSystemError&) {
    }
}

void RunFolder::Remove() {
    RemoveFolderTree(path_);
    // Emptied so that the destructor's second call removes nothing.
    path_.clear();
}

ScratchFile::ScratchFile(const std::string& prefix) {
    const std::string root = TemporaryFolderRoot();
    std::vector<char> name = Buffer(Pattern(root, prefix));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw FileSystemError(
            err, "Cannot make a temporary file in '" + root + "': " + std::strerror(err));
    }
    ::close(fd);
    path_ = name.data();
}

ScratchFile::~ScratchFile() {
    ::unlink(path_.c_str());
}

bool ProcessRuns(pid_t pid) {
    // Signal 0 only asks whether the process exists. An error other than ESRCH, such as EPERM for
    // another user's process, still means it does. Zero and negative ids would address process
    // groups.
    return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH);
}

std::vector<std::string> LeftoverTemporaries(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list; an error midway ends the search with
    // what was found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const pid_t pid = ProcessOfName(name);
        if (pid <= 0 || pid == ::getpid() || ProcessRuns(pid))
            continue;
        struct stat st {};
        // lstat does not follow links, so a link is judged as a link and skipped.
        if (::lstat(it->path().c_str(), &st) != 0 || st.st_uid != ::geteuid() ||
            !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
            continue;
        found.push_back(it->path().string());
    }
    return found;
}

void RemoveLeftoverTemporaries(const std::string& folder) {
    for (const std::string& path : LeftoverTemporaries(folder))
        RemoveFolderTree(path);
}

}  // namespace tevrano::support
