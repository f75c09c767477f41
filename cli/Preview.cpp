#include "cli/Preview.h"

#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cerrno>
#include <iostream>
#include <thread>

#include "preview/PreviewServer.h"

namespace tevrano::cli {

namespace {

// Reads standard input in pieces until a line ends, the input ends or fails, or a NUL byte
// comes (no terminal sends one for Enter: the input is not a person typing, /dev/zero say).
void WaitForEnter() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n' || buffer[i] == '\r' || buffer[i] == '\0')
                return;
        }
    }
}

}  // namespace

int Preview(QCoreApplication& app, const std::string& ruffleFolder, const std::string& output,
            const std::string& pageName, const std::optional<std::string>& startTmpDir) {
    tevrano::preview::PreviewServer server(QString::fromStdString(ruffleFolder));
    QString error;
    const QUrl url =
        server.UrlOf(QString::fromStdString(output), QString::fromStdString(pageName), &error);
    // The browser is given a private page that sends it on to the address: the token is on
    // no command line, where every user could read it.
    const QString opening = url.isEmpty()
                                ? QString()
                                : server.OpeningPageOf(QString::fromStdString(output),
                                                       QString::fromStdString(pageName), &error);
    if (opening.isEmpty()) {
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
    opener.setArguments({opening});
    opener.setProcessEnvironment(environment);
    if (opener.program().isEmpty() || !opener.startDetached()) {
        std::cerr << "tevrano-convert: no browser could be started (xdg-open); open the "
                     "address above in one\n";
    }
    std::cerr << "tevrano-convert: the preview is served until you press Enter" << std::endl;
    std::thread([&app] {
        WaitForEnter();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
    app.exec();
    return 0;
}

}  // namespace tevrano::cli
