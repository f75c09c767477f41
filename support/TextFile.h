// Writing text files whole: the conversion's script and pages, the video's page.
#pragma once

#include <string>

namespace tevrano::support {

// `text` with every line ended by CR LF: LF and CR LF ends become CR LF, and a last line
// without an end gets one.
std::string WithCrLf(const std::string& text);

// Creates or replaces the file with `bytes`, written under a temporary name in its folder and
// renamed over the name (support/ReplaceFile.h): a failure (a full disk) leaves the earlier
// file as it was, and a link at the name is replaced, never written through. An existing file
// without write permission for its owner is not replaced. Throws FileSystemError with the
// path and the system's reason.
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace tevrano::support
