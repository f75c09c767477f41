// Stand-ins for the office and the interpreter, for tests about our side of the boundary.
//
// The interpreter is a script called "php", first on PATH. Run in ScriptDir as the build run
// runs php, it notes its process and a grandchild that would outlive it, keeps a copy of the
// script it was given, writes the movie's unfinished temporary file beside it as the movie
// library does, waits, and then completes "output.swf" (or, when told to fail, prints a
// fatal error and makes nothing).
//
// The office is the export phase of the real conversion steps, played by a script "office"
// that the phase runs through the platform's process runner, once to open the presentation
// and once per slide, as the real export drives LibreOffice. It too notes itself and a
// grandchild, and keeps a working folder in its TMPDIR while it runs, as LibreOffice does;
// a presentation that holds the word "broken" does not open.
//
// Every other phase (staging, script, build run and pickup, page) is the real one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "convert/ConversionDriver.h"
#include "convert/ConversionStop.h"
#include "platform/Process.h"

namespace tevrano::test {

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteScript(const std::string& path, const std::string& text) {
    WriteFile(path, text);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

class StandIns {
  public:
    StandIns() : path_("PATH", root_ / "bin:" + std::string(std::getenv("PATH"))) {
        std::filesystem::create_directory(root_ / "bin");
        std::filesystem::create_directory(root_ / "control");
        const std::string c = root_ / "control";
        const std::string record = "C='" + c +
                                   "'\necho $$ >> \"$C/pids\"\n"
                                   "/bin/sleep 600 & echo $! >> \"$C/pids\"\n";
        WriteScript(
            root_ / "bin/php",
            "#!/bin/sh\n" + record +
                "cp output.php \"$C/script.php\"\necho run >> \"$C/builds\"\n"
                "if [ -e \"$C/build-fails\" ]; then\n"
                "  echo 'PHP Fatal error:  the stand-in cannot build in output.php'\n"
                "  exit 255\nfi\n"
                "printf unfinished > output.swf.Ab12Cd\n"
                "/bin/sleep \"$(cat \"$C/build-seconds\")\"\n"
                "printf 'new movie' > output.swf.Ab12Cd && mv output.swf.Ab12Cd output.swf\n");
        WriteScript(root_ / "bin/office",
                    "#!/bin/sh\n" + record +
                        "work=\"${TMPDIR:-/tmp}/lu$$.tmp\"\nmkdir -p \"$work\"\n"
                        "echo \"$1\" >> \"$C/office\"\n"
                        "case \"$1\" in\n"
                        "  open) if grep -q broken \"$2\"; then rmdir \"$work\"; exit 1; fi\n"
                        "        /bin/sleep \"$(cat \"$C/open-seconds\")\";;\n"
                        "  export) /bin/sleep \"$(cat \"$C/slide-seconds\")\"\n"
                        "          printf picture > \"$2\";;\n"
                        "esac\nrmdir \"$work\"\n");
        SetTimes(0, 0, 0);
    }

    // Seconds that the office takes to open and per slide, and the interpreter to build.
    void SetTimes(double open, double slide, double build) {
        WriteFile(Control("open-seconds"), std::to_string(open));
        WriteFile(Control("slide-seconds"), std::to_string(slide));
        WriteFile(Control("build-seconds"), std::to_string(build));
    }
    void SetBuildFails(bool fails) {
        if (fails)
            WriteFile(Control("build-fails"), "");
        else
            std::filesystem::remove(Control("build-fails"));
    }

    std::string Control(const std::string& name) const { return root_ / ("control/" + name); }
    std::string Office() const { return root_ / "bin/office"; }
    // How many times the interpreter ran, and what the office was asked ("open", "export").
    int Builds() const { return Lines("builds").size(); }
    std::vector<std::string> OfficeCalls() const { return Lines("office"); }
    // The script of the last interpreter run.
    std::string LastScript() const { return ReadWhole(Control("script.php")); }
    // Every process the stand-ins started, children and grandchildren alike.
    std::vector<pid_t> Started() const {
        std::vector<pid_t> pids;
        for (const std::string& line : Lines("pids"))
            pids.push_back(static_cast<pid_t>(std::stol(line)));
        return pids;
    }
    // The processes that still run after a moment's grace for those just sent away.
    std::vector<pid_t> StillRunning() const {
        std::vector<pid_t> running;
        for (int i = 0; i < 100; ++i) {
            running.clear();
            for (pid_t pid : Started()) {
                if (!ProcessEnded(pid))
                    running.push_back(pid);
            }
            if (running.empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return running;
    }

  private:
    std::vector<std::string> Lines(const std::string& name) const {
        std::vector<std::string> lines;
        std::istringstream in(ReadWhole(Control(name)));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TempDir root_;
    ScopedEnv path_;
};

// The real phases, with the export played by the stand-in office with `slides` slides.
class StandInSteps : public convert::RealConversionSteps {
  public:
    StandInSteps(const convert::ConversionSettings& settings, convert::ConversionHost& host,
                 const StandIns& tools, int slides)
        : convert::RealConversionSteps(settings, host),
          host_(host),
          scriptDir_(settings.folders.scriptDir),
          office_(tools.Office()),
          slides_(slides) {}

    std::int16_t ExportSlides(const convert::ConversionRequest& request) override {
        const std::string& presentationPath = request.presentation;
        host_.Progress({convert::ConversionPhase::Opening, 0, 0, "Opening " + presentationPath});
        Office({"office", "open", presentationPath});
        for (int i = 1; i <= slides_; ++i) {
            convert::ThrowIfStopped();
            host_.Progress(
                {convert::ConversionPhase::Exporting, i, slides_,
                 "Exporting slide " + std::to_string(i) + " of " + std::to_string(slides_)});
            Office({"office", "export", scriptDir_ + "/" + std::to_string(i) + ".jpg"});
        }
        return static_cast<std::int16_t>(slides_);
    }

  private:
    void Office(const std::vector<std::string>& arguments) {
        const platform::ProcessResult r = platform::RunProcess(office_, arguments);
        if (!r.exited || r.exitCode != 0) {
            throw std::runtime_error("Cannot open '" + arguments[2] +
                                     "' as a presentation: the office ended with " +
                                     platform::DescribeResult(r));
        }
    }

    convert::ConversionHost& host_;
    std::string scriptDir_;
    std::string office_;
    int slides_;
};

// A program folder with the interpreter kit, and the folders of a conversion over it.
struct StandInFolders {
    StandInFolders() {
        std::filesystem::create_directory(root / "program");
        for (const char* kit : {"php.ini", "convertcolors.php", "ming.so"})
            WriteFile(root / ("program/" + std::string(kit)), kit);
        settings.folders.programFolder = root / "program";
        settings.folders.configFolder = root / "config";
        settings.folders.scriptDir = root / "php";
        std::filesystem::create_directory(root / "config");
        settings.scriptTemplate = "<?\n$picarray=array($picpic);\n$tl=$tlspeed;\n?>\n";
    }
    std::string LockFile() const { return convert::ScriptDirLockFile(settings.folders.scriptDir); }

    TempDir root;
    convert::ConversionSettings settings;
};

}  // namespace tevrano::test
