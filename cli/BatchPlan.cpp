#include "cli/BatchPlan.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>

#include "support/FileSystem.h"
#include "support/Text.h"

namespace tevrano::cli {
namespace {

// The path as given, made absolute against the current folder (AbsolutePath); nothing else is
// changed, except that trailing "/" of a folder are dropped.
std::string Absolute(std::string path, bool folder) {
    path = tevrano::support::AbsolutePath(path);
    while (folder && path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// What makes two names of one presentation the same: the file they lead to, when there is
// one, else the name itself.
std::string SameFileKey(const std::string& absolute) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(absolute, ec);
    return ec ? std::filesystem::path(absolute).lexically_normal().string() : real.string();
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The text of a list file, or of standard input for "-"; none when it cannot be read, with
// the reason in `why`.
std::optional<std::string> ReadListText(const std::string& file, std::string& why) {
    if (file == "-") {
        std::string text((std::istreambuf_iterator<char>(std::cin)),
                         std::istreambuf_iterator<char>());
        if (std::cin.bad()) {
            why = "standard input cannot be read";
            return std::nullopt;
        }
        return text;
    }
    if (const std::string notAFile = support::WhyNotAFile(file); !notAFile.empty()) {
        why = notAFile;
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        why = "it cannot be read to its end";
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::vector<ListedName> ReadList(std::string_view text) {
    std::vector<ListedName> names;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        while (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        // Blanks at the end, but for one that a backslash makes part of the name.
        while (!line.empty() && IsBlank(line.back())) {
            std::size_t backslashes = 0;
            while (backslashes + 1 < line.size() && line[line.size() - 2 - backslashes] == '\\')
                ++backslashes;
            if (backslashes % 2 == 1)
                break;
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#')
            continue;
        names.push_back({support::UnescapedName(line), number});
    }
    return names;
}

int ShareOf(std::string_view folderName, int count) {
    // FNV-1a, 64 bits: the same on every machine and in every build.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : folderName) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return count <= 1 ? 0 : static_cast<int>(hash % static_cast<std::uint64_t>(count));
}

std::variant<std::vector<Job>, int> Jobs(const CommandLine& c) {
    auto notAFile = [](const std::string& given, const std::string& why) {
        return Refuse("Please choose a PowerPoint file for convert!",
                      "'" + support::EscapedForLine(given) + "': " + why);
    };
    std::vector<Job> jobs;
    if (!c.batch) {
        Job job{c.names[0], Absolute(c.names[0], false), Absolute(c.names[1], true), 1, {}, {}};
        if (const std::string why = support::WhyNotAFile(job.presentation); !why.empty())
            return notAFile(c.names[0], why);
        if (const std::string why = support::WhyNotAFolder(job.output); !why.empty()) {
            return Refuse("Must choose a folder for output.",
                          "'" + support::EscapedForLine(c.names[1]) + "': " + why);
        }
        // As in a batch: a name that begins with a dot would give hidden files with no name.
        if (support::BaseNameOfPath(job.presentation).empty()) {
            return Usage("'" + support::EscapedForLine(c.names[0]) +
                         "' has no name for the page (it begins with a dot)");
        }
        jobs.push_back(job);
        return jobs;
    }
    const std::string root = Absolute(c.into, true);
    if (const std::string why = support::WhyNotAFolder(root); !why.empty()) {
        return Refuse("Must choose a folder for output.",
                      "'" + support::EscapedForLine(c.into) + "': " + why);
    }
    const std::string folders = root == "/" ? "" : root;
    auto inShare = [&](const std::string& base) {
        return !c.shard || ShareOf(base, c.shard->count) == c.shard->index;
    };
    std::vector<ListedName> listed;
    std::string where;  // the list, for the causes
    if (c.list) {
        std::string why;
        const std::optional<std::string> text = ReadListText(*c.list, why);
        if (!text) {
            return Refuse("Cannot read the list of presentations.",
                          "'" + support::EscapedForLine(*c.list) + "': " + why);
        }
        listed = ReadList(*text);
        where = *c.list == "-" ? "standard input" : "'" + support::EscapedForLine(*c.list) + "'";
    }
    // Room for every name, so that the pointers into `jobs` below stay valid.
    jobs.reserve(c.names.size() + listed.size());
    std::map<std::string, const Job*> byFolder;         // folder name -> its presentation
    std::map<std::string, std::string> byPresentation;  // the file -> where it was first named

    // The presentations of the command line: any fault refuses the run.
    for (const std::string& name : c.names) {
        Job job{name, Absolute(name, false), {}, 0, {}, {}};
        if (const std::string why = support::WhyNotAFile(job.presentation); !why.empty())
            return notAFile(name, why);
        const std::string base = support::BaseNameOfPath(job.presentation);
        if (base.empty()) {
            return Usage("'" + support::EscapedForLine(name) +
                         "' has no name for a folder (it begins with a dot)");
        }
        job.output = folders + "/" + base;
        if (const auto it = byFolder.find(base); it != byFolder.end()) {
            return Usage("'" + support::EscapedForLine(it->second->given) + "' and '" +
                         support::EscapedForLine(name) + "' would both go to '" +
                         support::EscapedForLine(job.output) + "'");
        }
        if (!inShare(base))
            continue;
        jobs.push_back(job);
        byFolder[base] = &jobs.back();
        byPresentation[SameFileKey(job.presentation)] = "on the command line";
    }

    // Those of the list: a fault fails (or skips) that presentation only.
    for (const ListedName& entry : listed) {
        Job job{entry.name, Absolute(entry.name, false), {}, 0, {}, {}};
        const std::string base = support::BaseNameOfPath(job.presentation);
        if (!inShare(base))
            continue;
        const std::string line = where + ", line " + std::to_string(entry.line);
        const std::string key = SameFileKey(job.presentation);
        job.output = base.empty() ? std::string() : folders + "/" + base;
        if (const auto nul = entry.name.find('\0'); nul != std::string::npos) {
            // The system would take the name as ending there: another file, another folder.
            job.output.clear();
            job.failure = "its name holds the byte 0 (NUL, after '" +
                          support::EscapedForLine(entry.name.substr(0, nul)) +
                          "'), which no file name holds (" + line + ")";
        } else if (base.empty()) {
            job.failure = "it has no name for a folder, as it begins with a dot (" + line + ")";
        } else if (const auto twin = byPresentation.find(key); twin != byPresentation.end()) {
            job.skip = "it is listed twice (" + line + "; first " + twin->second + ")";
        } else if (const auto other = byFolder.find(base); other != byFolder.end()) {
            job.failure = "it would go to '" + support::EscapedForLine(job.output) + "', as '" +
                          support::EscapedForLine(other->second->given) + "' does (" + line + ")";
        } else if (const std::string why = support::WhyNotAFile(job.presentation); !why.empty()) {
            job.failure = why + " (" + line + ")";
        }
        jobs.push_back(job);
        if (job.failure.empty() && job.skip.empty()) {
            byFolder[base] = &jobs.back();
            byPresentation[key] = "on line " + std::to_string(entry.line);
        }
    }
    for (std::size_t i = 0; i < jobs.size(); ++i)
        jobs[i].number = static_cast<int>(i) + 1;
    return jobs;
}

}  // namespace tevrano::cli
