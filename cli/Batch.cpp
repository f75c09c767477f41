#include "cli/Batch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>

#include "cli/RunFolder.h"
#include "cli/TerminalHost.h"
#include "support/FileSystem.h"

namespace tevrano::cli {
namespace {

// The path as given, made absolute against the current folder (AbsolutePath); nothing else is
// changed, except that trailing "/" of a folder are dropped.
std::string Absolute(std::string path, bool folder) {
    path = tevrano::AbsolutePath(path);
    while (folder && path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

std::variant<std::vector<Job>, int> Jobs(const CommandLine& c) {
    auto notAFile = [](const std::string& given, const std::string& why) {
        return Refuse("Please choose a PowerPoint file for convert!", "'" + given + "': " + why);
    };
    std::vector<Job> jobs;
    if (!c.batch) {
        const Job job{c.names[0], Absolute(c.names[0], false), Absolute(c.names[1], true)};
        if (const std::string why = tevrano::WhyNotAFile(job.presentation); !why.empty())
            return notAFile(c.names[0], why);
        if (const std::string why = tevrano::WhyNotAFolder(job.output); !why.empty())
            return Refuse("Must choose a folder for output.", "'" + c.names[1] + "': " + why);
        jobs.push_back(job);
        return jobs;
    }
    const std::string root = Absolute(c.into, true);
    if (const std::string why = tevrano::WhyNotAFolder(root); !why.empty())
        return Refuse("Must choose a folder for output.", "'" + c.into + "': " + why);
    std::map<std::string, std::string> byName;  // folder name -> presentation as given
    for (const std::string& name : c.names) {
        Job job{name, Absolute(name, false), {}};
        if (const std::string why = tevrano::WhyNotAFile(job.presentation); !why.empty())
            return notAFile(name, why);
        const std::string base = tevrano::BaseNameOfPath(job.presentation);
        if (base.empty())
            return Usage("'" + name + "' has no name for a folder (it begins with a dot)");
        const auto [it, fresh] = byName.emplace(base, name);
        if (!fresh)
            return Usage("'" + it->second + "' and '" + name + "' would both go to '" +
                         (root == "/" ? "" : root) + "/" + base + "'");
        job.output = (root == "/" ? "" : root) + "/" + base;
        jobs.push_back(job);
    }
    return jobs;
}

bool ConvertOneOfMany(const Job& job, std::size_t number, std::size_t count,
                      const std::string& speed, const tevrano::ConversionSettings& settings) {
    std::cerr << "tevrano-convert: [" << number << "/" << count << "] " << job.presentation
              << " into " << job.output << "\n";
    std::string failure;
    bool done = false;
    if (::mkdir(job.output.c_str(), 0755) != 0 && errno != EEXIST) {
        failure = "Cannot make the folder '" + job.output + "': " + std::strerror(errno);
        std::cerr << failure << "\n";
    } else if (const std::string why = tevrano::WhyNotAFolder(job.output); !why.empty()) {
        failure = "'" + job.output + "': " + why;
        std::cerr << failure << "\n";
    } else {
        TerminalHost host(job.presentation, job.output, speed);
        done = tevrano::RunConversion(host, settings).Completed();
        failure =
            host.firstMessage().empty() ? "the conversion did not complete" : host.firstMessage();
    }
    HoldIfInterrupted();
    if (done)
        std::cout << "converted: " << job.given << " -> " << job.output << "/output.swf\n";
    else
        std::cout << "failed: " << job.given << ": " << failure << "\n";
    std::cout.flush();
    return done;
}

int ConvertAll(const std::vector<Job>& jobs, const std::string& speed,
               const tevrano::ConversionSettings& settings) {
    int status = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!ConvertOneOfMany(jobs[i], i + 1, jobs.size(), speed, settings))
            status = 1;
    }
    return status;
}

}  // namespace tevrano::cli
