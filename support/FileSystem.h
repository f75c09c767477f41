// File-system operations and path functions shared by the wizard and the conversion.
//
// Paths are plain text with "/" as the only separator. Nothing here trims or normalises a
// path. A destination folder of a copy or a move ends in "/", meaning "into this folder,
// under the file's own name".
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tevrano::support {

// A failed file-system operation. The description names the path and the system's reason.
class FileSystemError : public std::runtime_error {
  public:
    FileSystemError(int code, const std::string& description)
        : std::runtime_error(description), code_(code) {}
    // The system's error number (errno) behind the failure.
    int code() const { return code_; }

  private:
    int code_;
};

// True when a file (not a folder) exists at the path; false for empty text.
bool FileExists(const std::string& path);
// True when a folder (not a file) exists at the path; false for empty text.
bool FolderExists(const std::string& path);
// Creates one folder level (its parent must exist). Every failure is ignored; an existing
// folder is left unchanged. Pauses 50 ms afterwards. The mode is masked by the umask.
void CreateFolder(const std::string& path,
                  std::filesystem::perms mode = std::filesystem::perms::all);
// Gives an existing folder to its owner alone (mode 0700), whatever its mode was; a missing
// folder is left missing. Throws FileSystemError when the mode cannot be set (a folder of
// another user).
void MakeFolderPrivate(const std::string& path);
// Copies a file into a folder ("dest/"), replacing a file of the same name there whatever
// its permission bits. A destination without a trailing "/" names the target file itself.
// The copy is made under a temporary name in the destination folder and renamed into place
// (support/ReplaceFile.h): a failed copy leaves the earlier file as it was.
void CopyFileToFolder(const std::string& source, const std::string& destination);
// Moves a file into a folder ("dest/") under its own name; a file of that name already there
// makes the move fail and leaves both files in place. Across file systems the copy lands
// under a temporary name first, so a failed move leaves nothing in the destination. Pauses
// 50 ms afterwards. (To replace a file by another, see ReplaceFileWithMove.)
void MoveFile(const std::string& source, const std::string& destination);
// Deletes a file. A read-only file (no write permission for its owner) is not removed and
// the call fails, as does a missing file or a folder. Pauses 50 ms afterwards.
void DeleteFile(const std::string& path);

// Why `path` does not name a file (or a folder) to work with: empty text when it does; else
// the system's reason for not looking at it ("Permission denied" for a folder on the way
// that cannot be searched, "No such file or directory") or what it is instead.
std::string WhyNotAFile(const std::string& path);
std::string WhyNotAFolder(const std::string& path);

// The path made absolute against the current folder by joining the two as text ("<current
// folder>/<path>"); nothing else changes: "." and ".." stay, and so does a trailing "/". An
// absolute path and empty text stay as they are, and so does every path while the current
// folder is unknown.
std::string AbsolutePath(const std::string& path);

// Writes all of `bytes` to `fd`, going on after an interruption; false, with errno set, when
// a write fails or writes nothing.
bool WriteAll(int fd, std::string_view bytes);

// The login name of the user `uid`, or empty text when the system knows none.
std::string UserNameOf(uid_t uid);

// Why `folder` is not a private folder of this user (a folder, not a link to one, owned by
// this user, that nobody else may enter): "'/tmp/runtime-ann' belongs to another user (bob,
// uid 1001)", "... is a link, not a folder", "... may be entered by others (mode 0755)", "...
// cannot be read: No such file or directory". Empty text when it is one.
std::string PrivateFolderProblem(const std::string& folder);

// The text before the last "/", or empty text when there is none.
std::string FolderOfPath(const std::string& path);
// The file name between the last "/" and the first "." after it; empty text when the path
// holds no "/".
std::string BaseNameOfPath(const std::string& path);

}  // namespace tevrano::support
