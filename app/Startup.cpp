#include "app/Startup.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "app/AppInfo.h"
#include "office/OfficePool.h"
#include "platform/Capacity.h"
#include "platform/Process.h"
#include "platform/SingleCopyLock.h"
#include "preview/OpeningPage.h"
#include "support/BlankText.h"
#include "support/FileSystem.h"

namespace tevrano::app {

namespace {

// How long a waiting hand-over looks again for the modal dialog to be gone.
constexpr int kModalRetryMs = 250;

// The presentation's path made absolute, with "." and ".." folded, as the box shows it.
QString AbsolutePresentation(const QString& argument) {
    const std::filesystem::path path(
        support::AbsolutePath(QFile::encodeName(argument).toStdString()));
    return QFile::decodeName(QByteArray::fromStdString(path.lexically_normal().string()));
}

void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    QStringList names;
    bool optionsEnd = false;
    for (const QString& argument : arguments) {
        if (!optionsEnd && argument == QStringLiteral("--")) {
            optionsEnd = true;
        } else if (!optionsEnd &&
                   (argument == QStringLiteral("--help") || argument == QStringLiteral("-h"))) {
            line.action = CommandLine::Action::Help;
            return line;
        } else if (!optionsEnd && argument == QStringLiteral("--version")) {
            line.action = CommandLine::Action::Version;
            return line;
        } else if (!optionsEnd && argument.size() > 1 && argument.startsWith(u'-')) {
            line.action = CommandLine::Action::Wrong;
            line.problem = QStringLiteral("unknown option '") + argument + QStringLiteral("'");
            return line;
        } else {
            names << argument;
        }
    }
    if (names.size() > 1) {
        line.action = CommandLine::Action::Wrong;
        line.problem = QStringLiteral("expected one presentation, not %1").arg(names.size());
        return line;
    }
    if (!names.isEmpty() && !support::HasOnlyWhiteSpace(names.front())) {
        line.presentation = AbsolutePresentation(names.front());
    }
    return line;
}

QString UsageText() {
    return QStringLiteral(
        "Usage: tevrano [--] [PRESENTATION]\n"
        "\n"
        "Opens the Tevrano wizard, which turns a presentation (.ppt, .pptx, .pps, .ppsx, .pot,\n"
        ".potx or .odp) into the slideshow movie \"output.swf\" and a page that shows it. A\n"
        "PRESENTATION is filled in as if it had been picked, and its folder is proposed as the\n"
        "output folder. While the wizard runs, a second start hands its PRESENTATION to the\n"
        "open window, which shows its first step with it, and ends.\n"
        "\n"
        "Options:\n"
        "  --help      show this text and exit\n"
        "  --version   show the version and exit\n"
        "  --          end of options: a name after it may begin with \"-\"\n"
        "\n"
        "Qt's own command-line options are not read; its environment variables (such as\n"
        "QT_QPA_PLATFORM) are.\n");
}

QString VersionText() {
    return QStringLiteral("tevrano %1.%2.%3\n")
        .arg(kProgramVersion.major)
        .arg(kProgramVersion.minor)
        .arg(kProgramVersion.revision);
}

QString HandOverRefusedMessage(const QString& presentation) {
    return QStringLiteral("A conversion is running. Open \"") + presentation +
           QStringLiteral("\" again when it is complete.");
}

void TakeHandedOverPresentation(frmMain& window, MessageSink& messages,
                                const QString& presentation) {
    if (QApplication::activeModalWidget() != nullptr) {
        QTimer::singleShot(kModalRetryMs, &window, [&window, &messages, presentation] {
            TakeHandedOverPresentation(window, messages, presentation);
        });
        return;
    }
    // A conversion disables the pick; it is not interrupted by a hand-over.
    if (!window.cmdPick->isEnabled()) {
        messages.ShowMessage(HandOverRefusedMessage(presentation));
        return;
    }
    window.OpenPresentation(presentation);
    window.raise();
    window.activateWindow();
}

std::unique_ptr<frmMain> ShowMainWindow(MessageSink& messages, const StartupOptions& options) {
    // The application object has taken the user's locale for the C library as well; the
    // numbers the program reads and writes (the speed box among them) use the C notation,
    // with "." as the decimal point, whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
    std::unique_ptr<frmMain> window;
    try {
        frmMainOptions windowOptions;
        windowOptions.programFolder = options.programFolder;
        windowOptions.messages = &messages;
        windowOptions.createSkinEngine = options.createSkinEngine;
        window = std::make_unique<frmMain>(windowOptions);
        window->Load();
        window->show();
    } catch (...) {
        const QString address =
            options.supportAddress.isEmpty() ? SupportAddress() : options.supportAddress;
        messages.ShowMessage(StartupFailureMessage(address));
        return nullptr;
    }
    if (!support::HasOnlyWhiteSpace(options.presentation)) {
        window->PickPresentation(options.presentation);
    }
    return window;
}

int RunWizard(const CommandLine& line, char* program, int& caught) {
    // The check comes before anything touches the display.
    platform::SingleCopyLock lock;
    if (!lock.TryAcquire()) {
        if (line.presentation.isEmpty()) {
            return 0;
        }
        QString why;
        if (platform::HandOverToRunningCopy(platform::DefaultHandOverPath(), line.presentation,
                                            5000, &why)) {
            return 0;
        }
        Print(stderr, QStringLiteral("tevrano: the running copy could not be given \"") +
                          line.presentation + QStringLiteral("\": ") + why + QStringLiteral("\n"));
        return 1;
    }
    if (!lock.Held()) {
        // The window still opens: a folder that another user made first must not keep this
        // user from the program. What it costs is said.
        Print(stderr, QStringLiteral("tevrano: ") + lock.Problem() +
                          QStringLiteral(": this copy runs without the check for a running "
                                         "copy, and a second start opens a window of its own\n"));
    }
    // What killed copies and conversions of this user left behind goes first.
    office::SweepLeftovers();
    preview::RemoveLeftoverOpeningPages();

    // SIGINT, SIGTERM and SIGHUP end the wizard as closing it would, without the question
    // about a running conversion: the event loop ends and everything is cleaned up on the
    // way out. They are taken in the event loop, blocked in every thread started from here.
    const sigset_t stopSignals = platform::BlockStopSignals();
    const int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);

    // Qt sees no arguments but the program's name: none of its options can take the place
    // of a file name.
    int qtArgc = 1;
    char* qtArgv[] = {program, nullptr};
    QApplication application(qtArgc, qtArgv);
    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (stopFd >= 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(stopFd, QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &application,
                         [stopFd, &caught] {
                             signalfd_siginfo info{};
                             if (::read(stopFd, &info, sizeof info) == sizeof info && caught == 0) {
                                 caught = static_cast<int>(info.ssi_signo);
                                 QCoreApplication::exit(128 + caught);
                             }
                         });
    }
    QGuiApplication::setDesktopFileName(QStringLiteral("tevrano"));
    QtMessageSink messages;
    StartupOptions options;
    options.presentation = line.presentation;
    std::unique_ptr<frmMain> window = ShowMainWindow(messages, options);
    if (!window) {
        return 1;
    }
    messages.SetOwner(window.get());
    // The first office starts now, in the background, so that the first conversion finds it
    // running; the pool's others start when a long deck comes. They end with the wizard, and
    // die with it however the wizard ends.
    office::SharedOffice().StartInBackground();

    // Only the holder of the lock listens; without a lock there is no single copy to hand to.
    platform::HandOverServer handOver;
    if (lock.Held()) {
        const QString path = platform::DefaultHandOverPath();
        if (!path.isEmpty()) {
            handOver.Listen(path);
        }
    }
    QObject::connect(&handOver, &platform::HandOverServer::FileHandedOver, window.get(),
                     [&window, &messages](const QString& presentation) {
                         TakeHandedOverPresentation(*window, messages, presentation);
                     });
    const int status = application.exec();
    office::SharedPool().End();
    signalNotifier.reset();
    if (stopFd >= 0) {
        ::close(stopFd);
    }
    return status;
}

int subMain(int argc, char** argv) {
    platform::FitReservationsToAddressLimit();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QFile::decodeName(argv[i]);
    }
    const CommandLine line = ParseCommandLine(arguments);
    switch (line.action) {
        case CommandLine::Action::Help:
            Print(stdout, UsageText());
            return 0;
        case CommandLine::Action::Version:
            Print(stdout, VersionText());
            return 0;
        case CommandLine::Action::Wrong:
            Print(stderr, QStringLiteral("tevrano: ") + line.problem +
                              QStringLiteral("\nTry 'tevrano --help'.\n"));
            return 2;
        case CommandLine::Action::Run:
            break;
    }

    int caught = 0;
    const int status = RunWizard(line, argv[0], caught);
    if (caught != 0) {
        platform::EndBySignal(caught);  // everything is cleaned up
    }
    return status;
}

}  // namespace tevrano::app
