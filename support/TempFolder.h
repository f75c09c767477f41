// Where the program keeps its short-lived files, and private scratch files and folders there.
//
// Every piece of the program that needs a scratch place (the office's working folder, the
// interpreter's captured output, the folder of a run) asks here, so that TMPDIR is
// honoured the same way everywhere:
//
//   const std::string work = MakeTemporaryFolder("tevrano-office-");   // mode 0700
//   ScratchFile log("tevrano-php-");                                  // removed when it goes
//
// These are for files that nobody else reads. A file that replaces a user's file is written
// beside it instead (support/ReplaceFile.h), so that the last step is a rename in one folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tevrano::support {

// The folder named by TMPDIR when that is an absolute path to an existing folder (trailing
// "/" dropped), otherwise "/tmp". Read anew at every call.
std::string TemporaryFolderRoot();

// Makes a new folder "<root>/<prefix><pid>-XXXXXX" (this process's id, random letters in place
// of the X), readable by its owner only, and returns its path. Throws FileSystemError naming the
// root and the reason.
std::string MakeTemporaryFolder(const std::string& prefix);
// The same in another root than TemporaryFolderRoot().
std::string MakeTemporaryFolderIn(const std::string& root, const std::string& prefix);

// Removes a folder with everything in it, trying again while it is still there, as a process
// that is being stopped may put one more file into it meanwhile. Failures are ignored; empty
// text removes nothing.
void RemoveFolderTree(const std::string& folder);

// The private folder of one run (a conversion): the processes that the run starts keep their
// temporary files there, so that what they leave goes with the folder. Made as
// MakeTemporaryFolder makes it; a folder that cannot be made leaves path() empty, and the run
// goes on with the temporary-folder root. Removed with everything in it by Remove() or when
// this object goes.
class RunFolder {
  public:
    explicit RunFolder(const std::string& prefix);
    ~RunFolder() { Remove(); }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::string& path() const { return path_; }
    void Remove();

  private:
    std::string path_;
};

// An empty file "<root>/<prefix><pid>-XXXXXX", readable by its owner only, removed when this object
// goes. Throws FileSystemError when it cannot be made.
class ScratchFile {
  public:
    explicit ScratchFile(const std::string& prefix);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// True while a process of that id runs (as any user).
bool ProcessRuns(pid_t pid);

// What programs that no longer run left in `folder`: the files and folders of this user named
// as the ones above are ("tevrano-<what>-<pid>-XXXXXX", or the same with ".htm") whose process
// has ended, killed before it could remove them. Another user's entries, links, other names
// and the entries of a running process are never among them.
std::vector<std::string> LeftoverTemporaries(const std::string& folder);
// Removes them.
void RemoveLeftoverTemporaries(const std::string& folder);

}  // namespace tevrano::support
