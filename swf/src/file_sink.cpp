/*
 * Writes to a C stream that the sink owns from construction on. close() reports errors, while the
 * destructor closes silently, so callers that need to know the data arrived must call close().
 */
#include "swf/sink.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "swf/error.h"

namespace tevrano::swf {

FileSink::FileSink(std::FILE* f, const std::string& name) : path_(name), f_(f) {}

FileSink::~FileSink() {
    if (f_) {
        std::fclose(f_);
    }
}

void FileSink::write(const uint8_t* data, size_t n) {
    if (!f_) {
        throw Error("cannot write " + path_ + ": the file is closed");
    }
    if (n && std::fwrite(data, 1, n, f_) != n) {
        throw Error("cannot write " + path_ + ": " + std::strerror(errno));
    }
}

void FileSink::close() {
    if (!f_) {
        return;
    }
    bool ok = std::fflush(f_) == 0;
    int err = errno;
    // fclose() stands first so that it runs even after a failed flush.
    ok = std::fclose(f_) == 0 && ok;
    // Cleared before the throw, or the destructor would close the stream a second time.
    f_ = nullptr;
    if (!ok) {
        throw Error("cannot write " + path_ + ": " + std::strerror(err ? err : errno));
    }
}

}  // namespace tevrano::swf
