// The player page: "<base name>.htm" in the output folder, embedding "output.swf".
#pragma once

#include <string>

namespace tevrano::convert {

// The host names of the Flash player vendor that the page names.
struct PlayerPageHosts {
    std::string downloadServer = "download.macromedia.com";
    std::string webSite = "www.macromedia.com";
};

// The output folder, "/", the presentation's base name and ".htm".
std::string PlayerPagePath(const std::string& presentationPath, const std::string& outputFolder);

// The page's 14 lines, each ended by CR LF, in UTF-8 (the two ideographic spaces of the
// object line are E3 80 80 each).
std::string PlayerPageText(const PlayerPageHosts& hosts = {});

// Creates or replaces the page, whole (WriteWholeFile): a failure keeps the earlier page, and
// a link at the page's name is replaced, not written through. Throws FileSystemError with the
// path and the reason.
void WritePlayerPage(const std::string& presentationPath, const std::string& outputFolder,
                     const PlayerPageHosts& hosts = {});

}  // namespace tevrano::convert
