#include "swf/movie.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "swf/error.h"

namespace tevrano::swf {

namespace {

[[noreturn]] void cannotWrite(const std::string& path, const std::string& why) {
    throw Error("cannot write " + path + ": " + why);
}

// The name a write to `path` lands on: symbolic links at the end of the path are followed,
// a dangling one to the name it points at.
std::string finalName(const std::string& path) {
    std::string name = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return name;
        }
        if (hops == 40) {
            cannotWrite(path, std::strerror(ELOOP));
        }
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n;
        while ((n = ::readlink(name.c_str(), link.data(), link.size())) ==
               static_cast<ssize_t>(link.size())) {
            link.resize(link.size() * 2);
        }
        if (n < 0) {
            cannotWrite(path, std::strerror(errno));
        }
        link.resize(static_cast<size_t>(n));
        if (link.empty() || link[0] != '/') {
            size_t slash = name.rfind('/');
            link = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + link;
        }
        name = std::move(link);
    }
}

// Writes the movie to a temporary file beside `target`, then renames it over `target`: a
// failed save leaves no partial movie and keeps an earlier one.
size_t replaceFile(const Movie& movie, const std::string& path, const std::string& target,
                   int level) {
    std::string tmp = target + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        cannotWrite(path, std::strerror(errno));
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        cannotWrite(path, std::strerror(err));
    }
    FileSink sink(f, path);
    try {
        size_t n = movie.save(sink, level);
        sink.close();
        if (std::rename(tmp.c_str(), target.c_str()) != 0) {
            cannotWrite(path, std::strerror(errno));
        }
        return n;
    } catch (...) {
        try {
            sink.close();
        } catch (const Error&) {
            // the first failure is the one to report
        }
        ::unlink(tmp.c_str());
        throw;
    }
}

// Streams the movie into a pipe or a character device, as any write to it would.
size_t writeThrough(const Movie& movie, const std::string& path, int level) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        cannotWrite(path, std::strerror(errno));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        ::close(fd);
        cannotWrite(path, "it was replaced while the movie was being saved");
    }
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        int err = errno;
        ::close(fd);
        cannotWrite(path, std::strerror(err));
    }
    FileSink sink(f, path);
    size_t n = movie.save(sink, level);
    sink.close();
    return n;
}

}  // namespace

size_t Movie::saveFile(const std::string& path, int level) const {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            cannotWrite(path, std::strerror(errno));
        }
        // A missing name, or a link to one: the movie is made there.
        return replaceFile(*this, path, finalName(path), level);
    }
    if (S_ISREG(st.st_mode)) {
        return replaceFile(*this, path, finalName(path), level);
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        return writeThrough(*this, path, level);
    }
    if (S_ISDIR(st.st_mode)) {
        cannotWrite(path, std::strerror(EISDIR));
    }
    cannotWrite(path, S_ISBLK(st.st_mode)    ? "it is a block device, not a file"
                      : S_ISSOCK(st.st_mode) ? "it is a socket, not a file"
                                             : "it is not a file");
}

}  // namespace tevrano::swf
