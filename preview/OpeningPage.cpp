/*
 * Writes small HTML pages that redirect the browser to a given address, and deletes them again.
 * Write picks a folder, creates a uniquely named file there, records it in pages_ and then fills
 * it. RemoveAll, which the destructor also runs, works from that record. folder_ stays empty until
 * the runtime folder is first found unsuitable; later calls then reuse it.
 */
#include "preview/OpeningPage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/FileSystem.h"
#include "support/TempFolder.h"
#include "support/Text.h"

namespace tevrano::preview {

std::string OpeningPagePrefix() {
    return "tevrano-preview-" + std::to_string(::getpid()) + "-";
}

void RemoveLeftoverOpeningPages() {
    const std::string folder =
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
            .toStdString();
    // An empty text means that no problem was found; otherwise nothing is swept.
    if (support::PrivateFolderProblem(folder).empty())
        support::RemoveLeftoverTemporaries(folder);
}

OpeningPages::~OpeningPages() {
    RemoveAll();
}

void OpeningPages::RemoveAll() {
    for (const std::string& page : pages_)
        ::unlink(page.c_str());
    pages_.clear();
    if (!folder_.empty()) {
        // With an error code remove_all reports failures without throwing them, which matters
        // because the destructor comes through here.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        // Once this is empty, a later Write makes a new folder instead of using the deleted one.
        folder_.clear();
    }
}

QString OpeningPages::Write(const QUrl& url, QString* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr)
            *error = QString::fromStdString(why);
        return QString();
    };
    std::string folder =
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
            .toStdString();
    if (!support::PrivateFolderProblem(folder).empty()) {
        if (folder_.empty()) {
            try {
                folder_ = support::MakeTemporaryFolder("tevrano-preview-");
            } catch (const support::FileSystemError& e) {
                return fail(e.what());
            }
        }
        folder = folder_;
    }
    std::string name = folder + "/" + OpeningPagePrefix() + "XXXXXX.htm";
    // The 4 is the length of ".htm"; the XXXXXX before it is replaced in place, so name then holds
    // the real path.
    const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);  // made readable by its owner only
    if (fd < 0)
        return fail("Cannot write a page in '" + folder + "': " + std::strerror(errno));
    // Recorded before the content is written, so that RemoveAll also deletes a page left half
    // written.
    pages_.push_back(name);
    const std::string target = support::HtmlEscaped(url.toString(QUrl::FullyEncoded).toStdString());
    const std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"refresh\" content=\"0;url=" +
        target +
        "\">\n<meta name=\"referrer\" content=\"no-referrer\">\n"
        "<title>Tevrano preview</title></head>\n"
        "<body><p><a href=\"" +
        target + "\">Show the preview</a></p></body></html>\n";
    if (!support::WriteAll(fd, page)) {
        // Saved first, as close may overwrite errno.
        const int err = errno;
        ::close(fd);
        return fail("Cannot write the page '" + name + "': " + std::strerror(err));
    }
    // Closing can report a delayed write error, so the path is returned only after it succeeds.
    if (::close(fd) != 0)
        return fail("Cannot write the page '" + name + "': " + std::strerror(errno));
    return QFile::decodeName(QByteArray::fromStdString(name));
}

}  // namespace tevrano::preview
