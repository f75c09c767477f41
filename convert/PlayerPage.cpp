/*
 * Builds the player page in memory from fixed lines and two host names, then writes it under the
 * presentation's base name. The page names the movie as plain "output.swf", so it finds it only in
 * its own folder.
 */
#include "convert/PlayerPage.h"

#include "support/FileSystem.h"
#include "support/TextFile.h"

namespace tevrano::convert {

std::string PlayerPagePath(const std::string& presentationPath, const std::string& outputFolder) {
    return outputFolder + "/" + support::BaseNameOfPath(presentationPath) + ".htm";
}

std::string PlayerPageText(const PlayerPageHosts& hosts) {
    static constexpr const char* kIdeographicSpace = "\xE3\x80\x80";
    // Lines joined with + start from a std::string, as two char pointers cannot be added.
    const std::string lines[] = {
        "<html>",
        "<head>",
        "<meta http-equiv=\"Content-Type\" content=\"; Text / html >\"",
        "</head>",
        "<body>",
        "<center>",
        std::string("<object") + kIdeographicSpace + kIdeographicSpace +
            "classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" codebase=\"http://" +
            hosts.downloadServer +
            "/pub/shockwave/cabs/Flash/swFlash.cab#3,0,0,0\" width=100% height=100%>",
        "<param name=SRC \"value=output.swf\">",
        std::string("<embed src=\"") + "output.swf\"" + " pluginspage=\"http://" + hosts.webSite +
            "/shockwave/download/\" type=\"application/x-shockwave-Flash\" width=100% "
            "height=100%>",
        "</embed>",
        "</object>",
        "<body>",
        "</center>",
        "</html>",
    };
    std::string page;
    // The last line gets its CR LF too, so the text ends with a line end.
    for (const std::string& line : lines)
        page += line + "\r\n";
    return page;
}

void WritePlayerPage(const std::string& presentationPath, const std::string& outputFolder,
                     const PlayerPageHosts& hosts) {
    // Path and text are both complete before the write starts.
    support::WriteWholeFile(PlayerPagePath(presentationPath, outputFolder), PlayerPageText(hosts));
}

}  // namespace tevrano::convert
