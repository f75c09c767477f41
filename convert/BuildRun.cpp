#include "convert/BuildRun.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Process.h"
#include "support/FileSystem.h"

namespace tevrano {
namespace fs = std::filesystem;

namespace {

// What the interpreter said about its failure: its error lines (a fatal or parse error, an
// extension that did not load), or else its last lines; joined with " / ".
std::string InterpreterSaid(const std::string& file, std::size_t count) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    std::vector<std::string> notable;
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty())
            continue;
        lines.push_back(line);
        if (line.find("Fatal error") != std::string::npos ||
            line.find("Parse error") != std::string::npos ||
            line.find("Unable to load") != std::string::npos)
            notable.push_back(line);
    }
    const std::vector<std::string>& from = notable.empty() ? lines : notable;
    std::string out;
    const std::size_t first = from.size() > count ? from.size() - count : 0;
    for (std::size_t i = first; i < from.size(); ++i) {
        if (!out.empty())
            out += " / ";
        out += from[i];
    }
    return out;
}

// A private file for the interpreter's output, removed when this goes.
class OutputCapture {
  public:
    OutputCapture() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/tevrano-php-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = ::mkstemp(name.data());
        if (fd >= 0) {
            ::close(fd);
            path_ = name.data();
        }
    }
    ~OutputCapture() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

}  // namespace

void RunBuildAndPickup(const BuildRunPaths& paths,
                       const std::function<void(const std::string&)>& progress) {
    auto say = [&](const std::string& what) {
        if (progress)
            progress(what);
    };
    const std::string script = paths.scriptDir + "/output.php";
    const std::string movie = paths.scriptDir + "/output.swf";
    const std::string previous = paths.scriptDir + "/output.swf.previous";

    const std::string php = platform::FindOnPath("php");
    if (php.empty())
        throw BuildError("Cannot start the interpreter: php was not found on PATH");

    // A movie left in ScriptDir by an earlier run must not pass for this run's movie; it is
    // set aside and put back if this run makes none.
    bool setAside = false;
    if (FileExists(movie)) {
        if (std::rename(movie.c_str(), previous.c_str()) != 0) {
            throw BuildError("Cannot set aside the earlier movie '" + movie +
                             "': " + std::strerror(errno));
        }
        setAside = true;
    }
    auto restore = [&] {
        if (setAside)
            (void)std::rename(previous.c_str(), movie.c_str());
    };

    say("Running the interpreter on " + script);
    OutputCapture capture;
    platform::ProcessOptions options;
    options.workingFolder = paths.scriptDir;
    options.outputFile = capture.path();
    platform::ProcessResult result;
    try {
        result = platform::RunProcess(
            php, {"php", "-c", paths.configFolder + "/php.ini", "output.php"}, options);
    } catch (const platform::ProcessError& e) {
        restore();
        throw BuildError(e.what());
    }

    if (!FileExists(movie)) {
        restore();
        throw BuildError(
            "The interpreter made no movie '" + movie + "' (" + platform::DescribeResult(result) +
                ")",
            capture.path().empty() ? std::string() : InterpreterSaid(capture.path(), 2));
    }
    if (setAside)
        (void)std::remove(previous.c_str());

    try {
        if (!SameFolder(paths.outputFolder, paths.scriptDir)) {
            say("Moving the movie into " + paths.outputFolder);
            const std::string old = paths.outputFolder + "/output.swf";
            if (FileExists(old))
                DeleteFile(old);
            MoveFile(movie, paths.outputFolder + "/");
        }
        DeleteFile(script);
    } catch (const FileSystemError& e) {
        throw BuildError(e.what());
    }
}

}  // namespace tevrano
