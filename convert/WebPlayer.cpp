/*
 * Makes an output folder playable in a browser by placing Ruffle's files there with a page that
 * loads them. WriteWebPlayer settles the target folder, lists the source files, copies them and
 * writes the page last, so that a failure on the way leaves no new page beside an incomplete
 * player. The page's script address and the copies' folder both come from kRuffleFolderName, which
 * keeps them in step.
 */
#include "convert/WebPlayer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "preview/RufflePage.h"
#include "support/FileSystem.h"
#include "support/ReplaceFile.h"
#include "support/Text.h"
#include "support/TextFile.h"

namespace tevrano::convert {

namespace {

[[noreturn]] void Fail(int code, const std::string& what) {
    throw support::FileSystemError(code, what + ": " + std::strerror(code));
}

}  // namespace

std::string WebPlayerPagePath(const std::string& presentationPath,
                              const std::string& outputFolder) {
    return outputFolder + "/" + support::BaseNameOfPath(presentationPath) + ".player.htm";
}

std::string WebPlayerPageText(const std::string& title) {
    // The script's address is relative to the page, so the output folder can be served from any
    // place as long as its files stay together.
    const std::string ruffle(preview::kRuffleFolderName);
    return support::WithCrLf(
        "<!DOCTYPE html>\n"
        "<html>\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" +
        support::HtmlEscaped(title) +
        "</title>\n"
        "<style>\n"
        "html, body { margin: 0; padding: 0; width: 100%; height: 100%; overflow: hidden; "
        "background: #333333; }\n"
        "embed { display: block; width: 100%; height: 100%; }\n"
        "</style>\n" +
        preview::RuffleScriptElements(ruffle + "/ruffle.js") +
        "\n"
        "</head>\n"
        "<body>\n"
        "<embed src=\"output.swf\" type=\"application/x-shockwave-flash\" width=\"100%\" "
        "height=\"100%\">\n"
        "</body>\n"
        "</html>\n");
}

// Nothing is undone on a failure: the folder and the files copied by then stay, and a later run
// replaces them.
void WriteWebPlayer(const std::string& presentationPath, const std::string& outputFolder,
                    const std::string& ruffleFolder) {
    namespace fs = std::filesystem;
    const std::string target = outputFolder + "/" + std::string(preview::kRuffleFolderName);
    // Made when missing, under the umask like every file the conversion writes (a group's
    // shared folder stays the group's); made meanwhile by a conversion of the same folder is
    // as good.
    if (::mkdir(target.c_str(), 0777) != 0 && errno != EEXIST)
        Fail(errno, "Cannot make the folder '" + target + "'");
    struct stat info {};
    // mkdir reports EEXIST for a file or a link too, so the kind is checked here. With stat
    // instead of lstat, a link to a folder would pass as a folder.
    if (::lstat(target.c_str(), &info) != 0)
        Fail(errno, "Cannot make the folder '" + target + "'");
    if (!S_ISDIR(info.st_mode)) {
        throw support::FileSystemError(
            ENOTDIR, "Cannot copy Ruffle into '" + target + "': it is not a folder");
    }

    std::error_code ec;
    std::vector<std::string> names;
    // The names are gathered before the first copy, so that a folder that cannot be read to its
    // end fails with nothing copied. Subfolders are skipped, and their contents with them.
    for (fs::directory_iterator it(ruffleFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file())
            names.push_back(it->path().filename().string());
    }
    // An error ends the loop just as the last entry does; only ec tells the two apart.
    if (ec)
        Fail(ec.value(), "Cannot read Ruffle's folder '" + ruffleFolder + "'");
    // Also the case for a folder that holds nothing but subfolders.
    if (names.empty())
        throw support::FileSystemError(ENOENT, "Ruffle's folder '" + ruffleFolder + "' is empty");
    // Ruffle's files are new files of the folder, not the installation's modes.
    support::ReplaceOptions copy;
    copy.mode = 0666;
    copy.sourceBits = false;
    for (const std::string& name : names)
        support::ReplaceFileWithCopy(ruffleFolder + "/" + name, target + "/" + name, copy);
    support::ReplaceFileWithBytes(WebPlayerPagePath(presentationPath, outputFolder),
                                  WebPlayerPageText(support::BaseNameOfPath(presentationPath)));
}

}  // namespace tevrano::convert
