// Writing the text files of the conversion (the script and the page).
#pragma once

#include <string>

namespace tevrano {

// `text` with every line ended by CR LF: LF and CR LF ends become CR LF, and a last line
// without an end gets one.
std::string WithCrLf(const std::string& text);

// Creates or empties the file and writes `bytes` into it. An existing file without write
// permission for its owner is not replaced. Throws FileSystemError with the path and the
// system's reason; bytes written before a failure stay in the file.
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace tevrano
