// Replacing a file whole: the new content goes into a temporary file in the target's own
// folder, which is then renamed over the target. Whoever looks at the target sees the old file
// or the whole new one, never a part; when anything fails (a full disk, a vanished folder) the
// old file stays byte for byte and the temporary file is removed.
//
// What sits at the target's name decides what happens:
//   - nothing, or a regular file: replaced (a file whose owner has no write permission is
//     kept and the call fails, unless ReplaceOptions::keepReadOnly is false);
//   - a symbolic link: the link itself is replaced by the new file; what it points at is
//     never written (a link planted in a shared folder cannot redirect the write);
//   - a hard link: only this name gets the new file; the file's other names keep the old one;
//   - a folder, a named pipe, a device or a socket: refused, left as it is.
//
// Which one to use:
//   ReplaceFileWithBytes(path, bytes)       text or data held in memory (the page, a script,
//                                           a slide picture)
//   ReplaceFileWithCopy(source, target)     a copy of another file (the interpreter kit)
//   ReplaceFileWithMove(source, target)     a rename when both lie on one file system, else a
//                                           copy as above and the source removed (the movie)
//   FileReplacement                         the file written in parts (Write, CopyFrom, or
//                                           at positions of the writer's own through fd(),
//                                           as a video muxer does), then Commit(); gone
//                                           without a trace when it is not committed
//
// A program that ends on a signal calls RemoveUnfinishedReplacements() on its way out, so
// that no temporary file stays behind in a user's folder; what a program killed outright
// left, RemoveAbandonedReplacements() removes later (a replacement holds a lock on its
// temporary file while it runs).
//
// Several processes replacing one target at once each use a temporary file of their own;
// the target ends as one of their files, whole.
//
// Failures throw FileSystemError; the description is "<what>: <reason>", where <what> is
// the operation's own ("Cannot write '<target>'", "Cannot copy '<source>' to '<target>'",
// "Cannot move ...") unless ReplaceOptions::failure names another, and <reason> the system's
// text ("No space left on device") or the refusal ("the existing file is read-only").
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace tevrano::support {

struct ReplaceOptions {
    // Keep an existing regular file without write permission for its owner, and fail.
    bool keepReadOnly = true;
    // Permission bits of the new file when no regular file was there before (the umask
    // applies); a replaced file's bits are kept. Copies and moves take the source's bits,
    // unless sourceBits is false: then a copy is a new file like any other.
    mode_t mode = 0644;
    bool sourceBits = true;
    // The start of a failure's description; empty: the operation's own.
    std::string failure;
    // False: a name that exists at the target, or appears there before the rename, is kept
    // and the call fails with "File exists" (a move that must not replace).
    bool mayReplace = true;
};

// A temporary file beside `target` that becomes the target when committed. Until then the
// target is untouched; destroyed without Commit(), the temporary file is removed.
class FileReplacement {
  public:
    // Checks what lies at the target (see above) and makes the temporary file. `options.mode`
    // or the replaced file's bits are set on it at once.
    explicit FileReplacement(std::string target, ReplaceOptions options = {});
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The temporary file, open for reading and writing, for a writer that writes at positions
    // of its own and reads back what it wrote (pwrite, pread); Commit() closes it.
    int fd() const { return fd_; }
    // Writes all of `bytes`.
    void Write(std::string_view bytes);
    // Copies the whole of an open file, from its current offset to its end.
    void CopyFrom(int sourceFd);
    // Sets the permission bits of the new file.
    void SetMode(mode_t mode);
    // Flushes the file to the disk, closes it and renames it over the target.
    void Commit();
    // Fails with this object's description and `reason`, after removing the temporary file.
    [[noreturn]] void Fail(int code, const std::string& reason);

  private:
    void Finish();
    int Land();
    void Discard() noexcept;

    std::string target_;
    std::string temporary_;
    std::string failure_;
    bool mayReplace_;
    int fd_ = -1;
    int heldFd_ = -1;  // keeps the temporary file's lock from Finish() until it lands
};

// Removes the temporary files of every replacement that has not been committed yet; their
// targets stay as they were. For a program that is about to end (on a signal): from then on a
// thread that starts or commits a replacement waits there until the program ends, so that
// nothing lands and no failure is reported for the removed files.
void RemoveUnfinishedReplacements() noexcept;

// The name of the file that a replacement's temporary file named `name` was to become
// (".output.swf.tmp-a1B2c3" for "output.swf"), or empty text when `name` is no such name. A
// name of kLongestReplacedName characters or more may be the start of the target's only.
std::string ReplacedName(std::string_view name);
inline constexpr std::size_t kLongestReplacedName = 100;

// Removes from `folder` the temporary files of replacements whose target's name `whose`
// accepts and whose maker no longer runs: a replacement holds a lock on its temporary file
// (flock) from its start until it lands or is discarded, which ends with its process, so that
// what a program killed outright (SIGKILL) left can be told from what one writes now.
void RemoveAbandonedReplacements(const std::string& folder,
                                 const std::function<bool(const std::string&)>& whose);

// Replaces `path` by a file holding `bytes`.
void ReplaceFileWithBytes(const std::string& path, std::string_view bytes,
                          const ReplaceOptions& options = {});

// Replaces `target` by a copy of the regular file `source`.
void ReplaceFileWithCopy(const std::string& source, const std::string& target,
                         const ReplaceOptions& options = {});

// Replaces `target` by the regular file `source`, which is gone afterwards. Within one file
// system this is a rename; across file systems the source is copied beside the target,
// renamed over it and then removed.
void ReplaceFileWithMove(const std::string& source, const std::string& target,
                         const ReplaceOptions& options = {});

}  // namespace tevrano::support
