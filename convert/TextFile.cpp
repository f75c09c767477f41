/*
 * Gives text CR LF line ends and writes bytes to a file in place. WriteWholeFile changes nothing
 * in the bytes, so a caller that wants CR LF passes its text through WithCrLf first.
 */
#include "convert/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/FileSystem.h"

namespace tevrano {

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 20 + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A CR is added only where none precedes the LF: "a\nb\r\n" becomes "a\r\nb\r\n".
        if (c == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += c;
    }
    if (!out.empty() && out.back() != '\n')
        out += "\r\n";
    return out;
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    auto fail = [&](int code) {
        throw FileSystemError(code, "Cannot write '" + path + "': " + std::strerror(code));
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            fail(EISDIR);
        // Judged by the mode, as open would let a privileged user write here.
        if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
            throw FileSystemError(EACCES, "Cannot write '" + path + "': the file is read-only");
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Kept before close, which may change errno.
            const int e = errno;
            ::close(fd);
            fail(e);
        }
        // A write may take fewer bytes than asked; the next one goes on from there.
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0)
        fail(errno);
}

}  // namespace tevrano
