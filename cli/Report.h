// The report of a batch (--report FILE): one JSON object a line for every presentation, added
// as each ends, so that a run cut short still reports what it did and a resumed run adds to it:
//
//   {"deck":"talks/a.ppt","folder":"/out/a","status":"converted","cause":null,"slides":29,"seconds":2.41}
//
// "status" is "converted", "failed" or "skipped"; "cause" says why for the last two (null
// otherwise); "slides" is null when the slide count was not found; names are JSON strings
// (a byte that is no part of valid UTF-8 is written "\\ooo", as the result lines write it).
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tevrano::cli {

struct ReportLine {
    std::string deck;    // as given
    std::string folder;  // where it goes
    std::string status;  // "converted", "failed", "skipped"
    std::string cause;   // empty for a converted one
    std::optional<int> slides;
    double seconds = 0;
};

// One line of the report, without its line end.
std::string ReportText(const ReportLine& line);

class Report {
  public:
    // Opens `path` for adding lines (made when missing). Empty and the reason in `why` when it
    // cannot be written.
    static std::unique_ptr<Report> Open(const std::string& path, std::string& why);
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Adds a line in one write, so that lines of runs that share the file never mix. False
    // when it could not be written.
    bool Add(const ReportLine& line);

  private:
    explicit Report(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace tevrano::cli
