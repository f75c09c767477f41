// test_preview_serve RUFFLE FOLDER PAGE [IDLE_MS]
//
// Serves FOLDER through the preview server (Ruffle's files from RUFFLE), prints
// "<port> <path of PAGE>" on a line of its own and serves until its standard input ends, so
// that a test can watch the server as a process of its own (its memory, its descriptors).
// IDLE_MS, when given, is how long an idle connection is kept.
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "preview/PreviewServer.h"

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    QCoreApplication app(argc, argv);
    tevrano::preview::PreviewServer server(QString::fromLocal8Bit(argv[1]));
    if (argc > 4) {
        tevrano::preview::PreviewServer::Limits limits;
        limits.idle = std::chrono::milliseconds(std::stol(argv[4]));
        server.SetLimits(limits);
    }
    QString error;
    const QUrl url =
        server.UrlOf(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), &error);
    if (url.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%d %s\n", url.port(), url.path(QUrl::FullyEncoded).toLatin1().constData());
    std::fflush(stdout);
    std::thread([&app] {
        char buffer[256];
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
    return app.exec();
}
