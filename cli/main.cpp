// tevrano-convert: the conversion of "Start to Convert", from a terminal.
//
//   tevrano-convert PRESENTATION OUTPUT_FOLDER [--speed N] [--web-player] [--preview]
//   tevrano-convert --into ROOT [--speed N] [--web-player] PRESENTATION...
//
// Writes "output.swf" and "<presentation's base name>.htm" into OUTPUT_FOLDER, or for each
// presentation into ROOT/<base name>/ (with --web-player also "<base name>.player.htm" and
// Ruffle in "ruffle/"). Progress and messages go to standard error; the paths of the movie
// and the page, or one result line per presentation, to standard output. One LibreOffice
// serves every presentation of a run. --preview then shows the page in the browser through
// the preview server until Enter is pressed.
// Exit status: 0 when every movie and page was written, 1 when a conversion failed, 2 for a
// wrong command line.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <variant>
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
#include "support/Text.h"

namespace {

constexpr const char* kUsage =
    "Usage: tevrano-convert PRESENTATION OUTPUT_FOLDER [--speed N] [--web-player] [--preview]\n"
    "       tevrano-convert --into ROOT [--speed N] [--web-player] PRESENTATION...\n"
    "\n"
    "Converts a presentation (.ppt) into the slideshow movie \"output.swf\" and the page\n"
    "\"<name>.htm\" that shows it, both in OUTPUT_FOLDER. With --into, converts each\n"
    "presentation into ROOT/<name>/ (made when missing; <name> is the file name up to its\n"
    "first dot, and two presentations with one name are refused), goes on after one fails,\n"
    "and prints one result line per presentation. LibreOffice Impress (soffice) and the PHP\n"
    "interpreter (php) must be on PATH; one LibreOffice serves every presentation.\n"
    "\n"
    "Options:\n"
    "  --into ROOT        convert every PRESENTATION into a folder of its own in ROOT\n"
    "  --speed N          frames per transition and per wait, from 20 to 90 (default 50)\n"
    "  --time-limit SECS  how long LibreOffice may work on one presentation before it is\n"
    "                     ended and started again once (default 300)\n"
    "  --web-player       also copy Ruffle, the movie player for today's browsers, into\n"
    "                     the output folder's ruffle/ and write \"<name>.player.htm\", which\n"
    "                     plays the movie when the folder is put on a web server\n"
    "  --preview          then open the page in the browser (xdg-open), served with Ruffle\n"
    "                     on 127.0.0.1; the preview lasts until Enter is pressed, the input\n"
    "                     ends or the program is interrupted (one presentation only)\n"
    "  --help             show this text and exit\n"
    "  --                 end of options: the names after it may begin with \"-\"\n"
    "\n"
    "Exit status: 0 when every movie and page was written, 1 when a conversion failed,\n"
    "2 for a wrong command line.\n";

// Set as soon as a signal asks the program to end: from then on it reports nothing (what
// fails now fails because the run is being ended), and a thread that would report waits for
// the end instead.
std::atomic<bool> interrupted{false};

void HoldIfInterrupted() {
    while (interrupted.load())
        std::this_thread::sleep_for(std::chrono::hours(1));
}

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
        HoldIfInterrupted();
        if (firstMessage_.empty())
            firstMessage_ = cause.empty() ? text : text + " (" + cause + ")";
        std::cerr << text << "\n";
        if (!cause.empty())
            std::cerr << "cause: " << cause << "\n";
        std::cerr.flush();
    }
    void SetBusy(bool) override {}
    void SetStageCaption(const std::string& caption) override {
        HoldIfInterrupted();
        std::cerr << caption << "\n";
    }
    void EnableResultCommands() override {}
    void Progress(const tevrano::ConversionProgress& progress) override {
        HoldIfInterrupted();
        std::cerr << "tevrano-convert: " << progress.description << "\n";
        std::cerr.flush();
    }

    // The first message of the conversion with its cause, or empty text.
    const std::string& firstMessage() const { return firstMessage_; }

  private:
    std::string presentation_;
    std::string output_;
    std::string speed_;
    std::string firstMessage_;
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

// Removes the folder; tried again while it is still there, as a thread that is being stopped
// may put one more file into it meanwhile.
void RemoveFolder(const std::string& folder) {
    if (folder.empty())
        return;
    std::error_code ec;
    for (int i = 0; i < 20 && std::filesystem::exists(std::filesystem::symlink_status(folder)); ++i)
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
    interrupted.store(true);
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

// A message of the wizard, refusing the command line.
int Refuse(const std::string& message, const std::string& cause) {
    std::cerr << message << "\n"
              << "cause: " << cause << "\n";
    return 2;
}

struct CommandLine {
    std::vector<std::string> names;
    bool batch = false;  // --into ROOT: names are the presentations
    std::string into;
    std::string speed = "50";
    std::optional<double> timeLimit;  // seconds
    bool webPlayer = false;
    bool preview = false;
};

// What the command line asks for, or an exit status when it is wrong or asked for help.
std::variant<CommandLine, int> Parse(int argc, char** argv) {
    CommandLine c;
    bool optionsEnd = false;
    // The value of "--name VALUE" or "--name=VALUE", or an exit status.
    auto value = [&](int& i, const std::string& a, const std::string& option,
                     std::string& out) -> std::optional<int> {
        if (a == option) {
            if (i + 1 >= argc)
                return Usage(option + " needs a value");
            out = argv[++i];
        } else {
            out = a.substr(option.size() + 1);
        }
        return std::nullopt;
    };
    auto is = [](const std::string& a, const std::string& option) {
        return a == option || a.rfind(option + "=", 0) == 0;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string text;
        if (!optionsEnd && a == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && (a == "--help" || a == "-h")) {
            std::cout << kUsage;
            return 0;
        } else if (!optionsEnd && is(a, "--speed")) {
            if (auto status = value(i, a, "--speed", c.speed))
                return *status;
        } else if (!optionsEnd && is(a, "--into")) {
            if (auto status = value(i, a, "--into", c.into))
                return *status;
            if (c.into.empty())
                return Usage("--into needs a folder");
            c.batch = true;
        } else if (!optionsEnd && is(a, "--time-limit")) {
            if (auto status = value(i, a, "--time-limit", text))
                return *status;
            const auto seconds = tevrano::ReadNumber(text);
            if (!seconds || *seconds <= 0 || *seconds > 24 * 3600)
                return Usage("--time-limit takes seconds, more than 0 and at most a day");
            c.timeLimit = *seconds;
        } else if (!optionsEnd && a == "--web-player") {
            c.webPlayer = true;
        } else if (!optionsEnd && a == "--preview") {
            c.preview = true;
        } else if (!optionsEnd && a.size() > 1 && a.front() == '-') {
            return Usage("unknown option '" + a + "'");
        } else {
            c.names.push_back(a);
        }
    }
    if (c.batch && c.names.empty())
        return Usage("expected at least one PRESENTATION after --into ROOT");
    if (c.batch && c.preview)
        return Usage("--preview shows one presentation; it does not go with --into");
    if (!c.batch && c.names.size() != 2)
        return Usage("expected PRESENTATION and OUTPUT_FOLDER");
    return c;
}

// One presentation of the run and where it goes.
struct Job {
    std::string given;         // as on the command line
    std::string presentation;  // absolute
    std::string output;        // absolute folder
};

// The jobs of the command line, all checked before anything runs, or an exit status.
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

// Converts one presentation of a batch into its folder, made when missing, and prints its
// result line. True when the movie and the page were written.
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

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = Parse(argc, argv);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const CommandLine& command = std::get<CommandLine>(parsed);
    const auto checked = Jobs(command);
    if (const int* status = std::get_if<int>(&checked))
        return *status;
    const std::vector<Job>& jobs = std::get<std::vector<Job>>(checked);
    const std::string& speed = command.speed;
    switch (tevrano::CheckSpeedText(speed)) {
        case tevrano::SpeedVerdict::NotANumber:
            return Refuse("Please input number!", "--speed '" + speed + "'");
        case tevrano::SpeedVerdict::OutOfRange:
            return Refuse("Please input number between 20-90!", "--speed '" + speed + "'");
        case tevrano::SpeedVerdict::Accepted:
            break;
    }
    if (command.timeLimit) {
        tevrano::platform::SetOfficeTimeLimit(
            std::chrono::milliseconds(static_cast<long long>(*command.timeLimit * 1000.0 + 0.5)));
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
    settings.webPlayer = command.webPlayer;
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
    // The office starts while the kit is staged; every presentation of the run uses it.
    tevrano::platform::Office& office = tevrano::platform::SharedOffice();
    office.StartInBackground();

    if (command.batch) {
        int status = 0;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            if (!ConvertOneOfMany(jobs[i], i + 1, jobs.size(), speed, settings))
                status = 1;
        }
        office.End();
        RemoveFolder(runTemp);
        return status;
    }

    const std::string& presentation = jobs.front().presentation;
    const std::string& output = jobs.front().output;
    TerminalHost host(presentation, output, speed);
    const tevrano::ConversionOutcome outcome = tevrano::RunConversion(host, settings);
    office.End();
    RemoveFolder(runTemp);
    HoldIfInterrupted();
    if (!outcome.Completed())
        return 1;
    std::cout << "Movie: " << output << "/output.swf\n"
              << "Page:  " << tevrano::PlayerPagePath(presentation, output) << "\n";
    if (command.webPlayer)
        std::cout << "Web player: " << tevrano::WebPlayerPagePath(presentation, output) << "\n";
    std::cout.flush();
    if (command.preview) {
        return Preview(app, ruffleFolder, output, tevrano::BaseNameOfPath(presentation) + ".htm",
                       startTmpDir);
    }
    return 0;
}
