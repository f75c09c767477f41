#include "convert/BuildRun.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "convert/ConversionStop.h"
#include "platform/Process.h"
#include "support/FileSystem.h"
#include "support/ReplaceFile.h"
#include "support/TempFolder.h"

namespace tevrano::convert {
namespace fs = std::filesystem;

namespace {

// What the interpreter said about its failure: its last error lines (a fatal or parse error,
// an extension that did not load), or else its last lines.
std::string InterpreterSaid(const std::string& file, std::size_t count) {
    const std::string errors = platform::LastWords(file, count, [](const std::string& line) {
        return line.find("Fatal error") != std::string::npos ||
               line.find("Parse error") != std::string::npos ||
               line.find("Unable to load") != std::string::npos;
    });
    return errors.empty() ? platform::LastWords(file, count) : errors;
}

// Whether the interpreter, started in ScriptDir with `settings` (its command-line options),
// has the movie extension "ming" among its modules.
bool LoadsTheExtension(const std::string& php, const std::string& scriptDir,
                       std::vector<std::string> settings) {
    std::optional<support::ScratchFile> modules;
    try {
        modules.emplace("tevrano-php-modules-");
    } catch (const support::FileSystemError&) {
        return false;
    }
    platform::ProcessOptions options;
    options.workingFolder = scriptDir;
    options.outputFile = modules->path();
    settings.insert(settings.begin(), "php");
    settings.push_back("-m");
    try {
        platform::RunProcess(php, settings, options);
    } catch (const platform::ProcessError&) {
        return false;
    }
    std::ifstream in(modules->path());
    std::string line;
    while (std::getline(in, line)) {
        if (line == "ming")
            return true;
    }
    return false;
}

// When the interpreter's settings file no longer loads the movie extension, which itself
// loads (a user edited the file), a sentence that names the file and what to do; else empty
// text.
std::string SettingsWithoutExtension(const std::string& php, const BuildRunPaths& paths) {
    const std::string ini = paths.configFolder + "/php.ini";
    if (LoadsTheExtension(php, paths.scriptDir, {"-c", ini}) ||
        !LoadsTheExtension(php, paths.scriptDir, {"-n", "-d", "extension=./ming.so"}))
        return {};
    return "the settings file '" + ini +
           "' does not load the movie extension ming.so: put back its line "
           "'extension = ./ming.so', or delete the file so that the next conversion puts the "
           "program's own in its place";
}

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
    if (support::FileExists(movie)) {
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
    // What the interpreter says goes to a scratch file; without one it is not kept.
    std::optional<support::ScratchFile> capture;
    try {
        capture.emplace("tevrano-php-");
    } catch (const support::FileSystemError&) {
    }
    const std::string said = capture ? capture->path() : std::string();
    platform::ProcessOptions options;
    options.workingFolder = paths.scriptDir;
    options.outputFile = said;
    platform::ProcessResult result;
    try {
        result = platform::RunProcess(
            php, {"php", "-c", paths.configFolder + "/php.ini", "output.php"}, options);
    } catch (const platform::ProcessError& e) {
        restore();
        throw BuildError(e.what());
    }

    if (!support::FileExists(movie)) {
        restore();
        std::string detail = said.empty() ? std::string() : InterpreterSaid(said, 2);
        const std::string settings = SettingsWithoutExtension(php, paths);
        if (!settings.empty())
            detail = detail.empty() ? settings : settings + " / " + detail;
        throw BuildError("The interpreter made no movie '" + movie + "' (" +
                             platform::DescribeResult(result) + ")",
                         detail);
    }
    const bool lands = !SameFolder(paths.outputFolder, paths.scriptDir);
    if (lands)
        say("Moving the movie into " + paths.outputFolder);
    // A stop asked until now: ScriptDir as it was before, and nothing lands.
    if (platform::CurrentStop().stop_requested()) {
        if (setAside)
            restore();
        else
            (void)std::remove(movie.c_str());
        throw ConversionStopped();
    }
    if (setAside)
        (void)std::remove(previous.c_str());

    try {
        if (lands) {
            // The old movie gives way only to a whole new one, in one rename.
            support::ReplaceFileWithMove(movie, paths.outputFolder + "/output.swf");
        }
    } catch (const support::FileSystemError& e) {
        throw BuildError(e.what(), {}, "moving the movie into the output folder");
    }
    try {
        support::DeleteFile(script);
    } catch (const support::FileSystemError& e) {
        throw BuildError(e.what());
    }
}

}  // namespace tevrano::convert
