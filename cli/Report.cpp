/*
 * Turns the outcome of one deck into a line of JSON and appends it to a file whose descriptor the
 * object owns until its destructor. Open yields null and a reason on failure, so an existing
 * object holds an open descriptor. Add joins text and line end before writing.
 */
#include "cli/Report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/FileSystem.h"
#include "support/Text.h"

namespace tevrano::cli {

std::string ReportText(const ReportLine& line) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", line.seconds);
    return "{\"deck\":" + support::JsonString(line.deck) +
           ",\"folder\":" + support::JsonString(line.folder) +
           ",\"status\":" + support::JsonString(line.status) + ",\"cause\":" +
           (line.cause.empty() ? std::string("null") : support::JsonString(line.cause)) +
           ",\"slides\":" + (line.slides ? std::to_string(*line.slides) : std::string("null")) +
           ",\"seconds\":" + seconds + "}";
}

std::unique_ptr<Report> Report::Open(const std::string& path, std::string& why) {
    // Without waiting for a reader, should it be a named pipe; it may be one that has one.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        // With O_NONBLOCK, opening a pipe that has no reader fails at once with ENXIO instead of
        // hanging.
        why = errno == ENXIO ? "it is a named pipe that nobody reads" : std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        why = "it is a folder";
        ::close(fd);
        return nullptr;
    }
    // Only the open needed O_NONBLOCK: left on, a write to a full pipe would fail instead of
    // waiting.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::unique_ptr<Report>(new Report(fd));
}

Report::~Report() {
    ::close(fd_);
}

bool Report::Add(const ReportLine& line) {
    return support::WriteAll(fd_, ReportText(line) + "\n");
}

}  // namespace tevrano::cli
