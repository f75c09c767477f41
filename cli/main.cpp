// tevrano-convert: the conversion of "Start to Convert", from a terminal.
//
//   tevrano-convert PRESENTATION OUTPUT_FOLDER [--speed N] [--web-player] [--preview]
//
// Writes "output.swf" and "<presentation's base name>.htm" into OUTPUT_FOLDER (with
// --web-player also "<base name>.player.htm" and Ruffle in "ruffle/"). Progress and messages
// go to standard error; the paths of the movie and the page to standard output. --preview
// then shows the page in the browser through the preview server until Enter is pressed.
// Exit status: 0 when the movie and the page were written, 1 when the conversion failed, 2
// for a wrong command line.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/ConversionDriver.h"
#include "convert/ConversionHost.h"
#include "convert/SpeedRule.h"
#include "convert/WebPlayer.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "platform/automation/Office.h"
#include "platform/automation/UserFolders.h"
#include "platform/preview/PreviewServer.h"
#include "platform/preview/RufflePage.h"
#include "script/SlideshowTemplate.h"
#include "support/FileSystem.h"
#include "support/ReplaceFile.h"
#include "support/TempFolder.h"

namespace {

constexpr const char* kUsage =
    "Usage: tevrano-convert PRESENTATION OUTPUT_FOLDER [--speed N] [--web-player] [--preview]\n"
    "\n"
    "Converts a presentation (.ppt) into the slideshow movie \"output.swf\" and the page\n"
    "\"<name>.htm\" that shows it, both in OUTPUT_FOLDER. LibreOffice Impress (soffice) and\n"
    "the PHP interpreter (php) must be on PATH.\n"
    "\n"
    "Options:\n"
    "  --speed N     frames per transition and per wait, from 20 to 90 (default 50)\n"
    "  --web-player  also copy Ruffle, the movie player for today's browsers, into\n"
    "                OUTPUT_FOLDER/ruffle/ and write \"<name>.player.htm\", which plays the\n"
    "                movie when the folder is put on a web server\n"
    "  --preview     then open the page in the browser (xdg-open), served with Ruffle\n"
    "                on 127.0.0.1; the preview lasts until Enter is pressed, the input\n"
    "                ends or the program is interrupted\n"
    "  --help        show this text and exit\n"
    "  --            end of options: the names after it may begin with \"-\"\n"
    "\n"
    "Exit status: 0 when the movie and the page were written, 1 when the conversion\n"
    "failed, 2 for a wrong command line.\n";

class TerminalHost : public tevrano::ConversionHost {
  public:
    TerminalHost(std::string presentation, std::string output, std::string speed)
        : presentation_(std::move(presentation)),
          output_(std::move(output)),
          speed_(std::move(speed)) {}
    std::string PresentationPath() const override { return presentation_; }
    std::string OutputFolder() const override { return output_; }
    std::string SpeedText() const override { return speed_; }
    std::string ExportWidthText() const override { return "720"; }
    std::string ExportHeightText() const override { return "540"; }
    void ShowMessage(const std::string& text, const std::string& cause) override {
        std::cerr << text << "\n";
        if (!cause.empty())
            std::cerr << "cause: " << cause << "\n";
        std::cerr.flush();
    }
    void SetBusy(bool) override {}
    void SetStageCaption(const std::string& caption) override { std::cerr << caption << "\n"; }
    void EnableResultCommands() override {}
    void Progress(const tevrano::ConversionProgress& progress) override {
        std::cerr << "tevrano-convert: " << progress.description << "\n";
        std::cerr.flush();
    }

  private:
    std::string presentation_;
    std::string output_;
    std::string speed_;
};

std::string ProgramFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

// The path as given, made absolute against the current folder; nothing else is changed,
// except that trailing "/" of a folder are dropped.
std::string Absolute(std::string path, bool folder) {
    if (path.empty())
        return path;
    if (path.front() != '/') {
        std::error_code ec;
        const std::string cwd = std::filesystem::current_path(ec).string();
        if (!ec)
            path = (cwd == "/" ? "" : cwd) + "/" + path;
    }
    while (folder && path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A private temporary folder for one run, made in the temporary-folder root; TMPDIR then
// names it, so that LibreOffice's folders, the interpreter's output and what LibreOffice
// itself leaves there all lie in it. Empty text when it cannot be made.
std::string MakeRunTempFolder() {
    try {
        const std::string folder = tevrano::MakeTemporaryFolder("tevrano-convert-");
        ::setenv("TMPDIR", folder.c_str(), 1);
        return folder;
    } catch (const tevrano::FileSystemError&) {
        return {};
    }
}

void RemoveFolder(const std::string& folder) {
    if (folder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// Waits for SIGINT, SIGTERM or SIGHUP (blocked in every other thread). Then it ends the
// running child and everything in its group and the office, removes the run's temporary
// folder and any half-written replacement of the movie or the page, and lets the signal end
// the program.
void WatchSignals(sigset_t stopSignals, std::string runTemp) {
    int sig = 0;
    while (::sigwait(&stopSignals, &sig) != 0) {
    }
    tevrano::platform::StopChildren();
    tevrano::platform::EndSharedOfficeNow();
    tevrano::RemoveUnfinishedReplacements();
    RemoveFolder(runTemp);
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

// Serves the output folder with Ruffle added to its pages, hands the page's URL to the
// desktop's browser and keeps serving until a line or the end of standard input. 1 when the
// preview cannot start.
int Preview(QCoreApplication& app, const std::string& ruffleFolder, const std::string& output,
            const std::string& pageName, const std::optional<std::string>& startTmpDir) {
    tevrano::preview::PreviewServer server(QString::fromStdString(ruffleFolder));
    QString error;
    const QUrl url =
        server.UrlOf(QString::fromStdString(output), QString::fromStdString(pageName), &error);
    if (url.isEmpty()) {
        std::cerr << "tevrano-convert: no preview: " << error.toStdString() << "\n";
        return 1;
    }
    const QString address = url.toString(QUrl::FullyEncoded);
    std::cout << "Preview: " << address.toStdString() << std::endl;
    // The browser gets TMPDIR as this program was given it: the run's own temporary folder,
    // which TMPDIR names now, is gone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (startTmpDir)
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(*startTmpDir));
    else
        environment.remove(QStringLiteral("TMPDIR"));
    QProcess opener;
    opener.setProgram(QStandardPaths::findExecutable(QStringLiteral("xdg-open")));
    opener.setArguments({address});
    opener.setProcessEnvironment(environment);
    if (opener.program().isEmpty() || !opener.startDetached()) {
        std::cerr << "tevrano-convert: no browser could be started (xdg-open); open the "
                     "address above in one\n";
    }
    std::cerr << "tevrano-convert: the preview is served until you press Enter" << std::endl;
    std::thread([&app] {
        std::string line;
        std::getline(std::cin, line);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
    app.exec();
    return 0;
}

int Usage(const std::string& problem) {
    std::cerr << "tevrano-convert: " << problem << "\n"
              << "Try 'tevrano-convert --help'.\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> names;
    std::string speed = "50";
    bool webPlayer = false;
    bool preview = false;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!optionsEnd && a == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && (a == "--help" || a == "-h")) {
            std::cout << kUsage;
            return 0;
        } else if (!optionsEnd && a == "--speed") {
            if (i + 1 >= argc)
                return Usage("--speed needs a value");
            speed = argv[++i];
        } else if (!optionsEnd && a.rfind("--speed=", 0) == 0) {
            speed = a.substr(8);
        } else if (!optionsEnd && a == "--web-player") {
            webPlayer = true;
        } else if (!optionsEnd && a == "--preview") {
            preview = true;
        } else if (!optionsEnd && a.size() > 1 && a.front() == '-') {
            return Usage("unknown option '" + a + "'");
        } else {
            names.push_back(a);
        }
    }
    if (names.size() != 2)
        return Usage("expected PRESENTATION and OUTPUT_FOLDER");

    const std::string presentation = Absolute(names[0], false);
    const std::string output = Absolute(names[1], true);
    if (const std::string why = tevrano::WhyNotAFile(presentation); !why.empty()) {
        std::cerr << "Please choose a PowerPoint file for convert!\n"
                  << "cause: '" << names[0] << "': " << why << "\n";
        return 2;
    }
    if (const std::string why = tevrano::WhyNotAFolder(output); !why.empty()) {
        std::cerr << "Must choose a folder for output.\n"
                  << "cause: '" << names[1] << "': " << why << "\n";
        return 2;
    }
    switch (tevrano::CheckSpeedText(speed)) {
        case tevrano::SpeedVerdict::NotANumber:
            std::cerr << "Please input number!\ncause: --speed '" << speed << "'\n";
            return 2;
        case tevrano::SpeedVerdict::OutOfRange:
            std::cerr << "Please input number between 20-90!\ncause: --speed '" << speed << "'\n";
            return 2;
        case tevrano::SpeedVerdict::Accepted:
            break;
    }

    // The signals that end a conversion are taken by a thread of their own, which cleans up.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stopSignals, sig);
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication app(qtArgc, qtArgv);

    tevrano::ConversionSettings settings;
    settings.folders.programFolder = ProgramFolder();
    settings.folders.scriptDir = tevrano::platform::ScriptDir();
    settings.folders.configFolder = tevrano::platform::ConfigFolder();
    settings.scriptTemplate = tevrano::SlideshowTemplate();
    const std::string ruffleFolder =
        tevrano::platform::LocateKit(settings.folders.programFolder)
            .DataPath(std::string(tevrano::preview::kRuffleFolderName));
    settings.webPlayer = webPlayer;
    settings.ruffleFolder = ruffleFolder;
    if (settings.folders.scriptDir.empty() || settings.folders.configFolder.empty()) {
        std::cerr << "tevrano-convert: the data and config folders of this user are unknown\n";
        return 1;
    }

    const char* tmp = std::getenv("TMPDIR");
    const std::optional<std::string> startTmpDir =
        tmp != nullptr ? std::optional<std::string>(tmp) : std::nullopt;
    const std::string runTemp = MakeRunTempFolder();
    std::thread(WatchSignals, stopSignals, runTemp).detach();
    // The office starts while the kit is staged.
    tevrano::platform::Office& office = tevrano::platform::SharedOffice();
    office.StartInBackground();

    TerminalHost host(presentation, output, speed);
    const tevrano::ConversionOutcome outcome = tevrano::RunConversion(host, settings);
    office.End();
    RemoveFolder(runTemp);
    if (!outcome.Completed())
        return 1;
    std::cout << "Movie: " << output << "/output.swf\n"
              << "Page:  " << tevrano::PlayerPagePath(presentation, output) << "\n";
    if (webPlayer)
        std::cout << "Web player: " << tevrano::WebPlayerPagePath(presentation, output) << "\n";
    std::cout.flush();
    if (preview) {
        return Preview(app, ruffleFolder, output, tevrano::BaseNameOfPath(presentation) + ".htm",
                       startTmpDir);
    }
    return 0;
}
