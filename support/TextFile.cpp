/*
 * Line ends are converted purely in memory; writing is separate and passes its bytes on
 * unconverted.
 */
#include "support/TextFile.h"

#include "support/ReplaceFile.h"

namespace tevrano::support {

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 20 + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Testing i == 0 first keeps text[i - 1] from reading before the start.
        if (c == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += c;
    }
    // Empty text stays empty, while "a" becomes "a\r\n".
    if (!out.empty() && out.back() != '\n')
        out += "\r\n";
    return out;
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    ReplaceFileWithBytes(path, bytes);
}

}  // namespace tevrano::support
