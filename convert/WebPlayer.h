// The web player: an output folder that plays from any web server in every current browser.
// Beside the player page ("<base name>.htm", which stays as it is) the conversion then also
// writes "<base name>.player.htm", a page that loads Ruffle from the folder "ruffle" beside
// it, and copies Ruffle's self-hosted build into that folder.
#pragma once

#include <string>

namespace tevrano::convert {

// The output folder, "/", the presentation's base name and ".player.htm".
std::string WebPlayerPagePath(const std::string& presentationPath, const std::string& outputFolder);

// The page: HTML5 in UTF-8, every line ended by CR LF, titled `title` (escaped), Ruffle's
// settings and ruffle/ruffle.js in its head, and "output.swf" embedded filling the window.
std::string WebPlayerPageText(const std::string& title);

// Copies every file of `ruffleFolder` into "<outputFolder>/ruffle/" (made when missing), then
// writes the page. Each file is written beside its name and renamed over it, so that a
// reader sees the old file or the whole new one; files of that folder that Ruffle does not
// have are left alone. A "ruffle" in the output folder that is not a folder (a file, or a
// link, which could lead the copies elsewhere) is refused. Throws FileSystemError with the
// path and the system's reason.
void WriteWebPlayer(const std::string& presentationPath, const std::string& outputFolder,
                    const std::string& ruffleFolder);

}  // namespace tevrano::convert
