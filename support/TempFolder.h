// Where the program keeps its short-lived files, and private scratch files and folders there.
//
// Every piece of the program that needs a scratch place (the office's working folder, the
// interpreter's captured output, the converter's per-run folder) asks here, so that TMPDIR is
// honoured the same way everywhere:
//
//   const std::string work = MakeTemporaryFolder("tevrano-office-");   // mode 0700
//   ScratchFile log("tevrano-php-");                                  // removed when it goes
//
// These are for files that nobody else reads. A file that replaces a user's file is written
// beside it instead (support/ReplaceFile.h), so that the last step is a rename in one folder.
#pragma once

#include <string>

namespace tevrano {

// The folder named by TMPDIR when that is an absolute path to an existing folder (trailing
// "/" dropped), otherwise "/tmp". Read anew at every call.
std::string TemporaryFolderRoot();

// Makes a new folder "<root>/<prefix>XXXXXX" (random letters in place of the X), readable by
// its owner only, and returns its path. Throws FileSystemError naming the root and the reason.
std::string MakeTemporaryFolder(const std::string& prefix);

// An empty file "<root>/<prefix>XXXXXX", readable by its owner only, removed when this object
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

}  // namespace tevrano
