// The command line of tevrano-convert: what it asks for, and how a wrong one is refused.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tevrano::cli {

// One share of a list spread over several runs (--shard I/N): share `index` of `count`,
// counted from 0.
struct Shard {
    int index = 0;
    int count = 1;
};

struct CommandLine {
    std::vector<std::string> names;
    bool batch = false;  // --into ROOT: names are the presentations
    std::string into;
    std::string speed = "50";
    std::optional<double> timeLimit;  // seconds
    bool webPlayer = false;
    bool preview = false;
    bool video = false;
    std::string videoFile;              // as given; empty: "<base name>.mp4" in the output folder
    double hold = 3;                    // seconds
    int videoHeight = 1080;             // --video-size: the frame's height
    bool captions = true;               // false: --no-captions
    std::optional<int> offices;         // --offices K
    std::optional<int> jobs;            // --jobs N
    std::optional<std::string> list;    // --list FILE, "-" for standard input
    std::optional<Shard> shard;         // --shard I/N
    bool resume = false;                // --resume
    std::optional<std::string> report;  // --report FILE
    std::optional<std::string> failedList;  // --failed-list FILE
};

// The exit statuses of tevrano-convert.
inline constexpr int kExitDone = 0;         // every movie and page (and video) written
inline constexpr int kExitFailed = 1;       // a conversion, or the run itself, failed
inline constexpr int kExitCommandLine = 2;  // a wrong command line: nothing ran
inline constexpr int kExitSomeFailed = 3;   // --into: every presentation tried, some failed

// What the command line asks for, or an exit status when it is wrong or asked for help.
std::variant<CommandLine, int> Parse(int argc, char** argv);

// Says what is wrong with the command line and where to look; the exit status 2.
int Usage(const std::string& problem);

// A message of the wizard, refusing the command line.
int Refuse(const std::string& message, const std::string& cause);

}  // namespace tevrano::cli
