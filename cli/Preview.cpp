#include "cli/Preview.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <iostream>
#include <thread>

#include "preview/PreviewServer.h"

namespace tevrano::cli {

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

}  // namespace tevrano::cli
