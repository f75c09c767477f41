/*
 * Passes open requests to the desktop through Qt, using whichever opener a single shared pointer
 * selects.
 */
#include "ui/ShellOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace tevrano::ui {

namespace {

// The pointer is borrowed: whoever sets an opener keeps it alive until another replaces it.
ShellOpener*& Current() {
    static ShellOpener* current = nullptr;
    return current;
}

}  // namespace

bool DesktopShellOpener::Execute(const ShellOpenRequest& request) {
    if (request.operation != "open" || request.file.empty())
        return false;
    const QString file = QString::fromStdString(request.file);
    if (file.startsWith(QStringLiteral("http://")) || file.startsWith(QStringLiteral("https://"))) {
        // Strict parsing makes a malformed address invalid, so it is refused instead of being
        // corrected.
        const QUrl url(file, QUrl::StrictMode);
        return url.isValid() && QDesktopServices::openUrl(url);
    }
    const QString path = QFileInfo(file).absoluteFilePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

ShellOpener& CurrentShellOpener() {
    static DesktopShellOpener desktop;
    return Current() != nullptr ? *Current() : desktop;
}

ShellOpener* SetShellOpener(ShellOpener* opener) {
    // Returning the old pointer lets a caller restore it afterwards.
    ShellOpener* previous = Current();
    Current() = opener;
    return previous;
}

}  // namespace tevrano::ui
