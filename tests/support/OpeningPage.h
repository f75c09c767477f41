// What tests read of a page that sends the browser on to the preview server: where it sends
// it, and whether the page is as private as the token it holds.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tevrano::test {

// The address that the page at `path` sends the browser to; empty text when it names none.
inline std::string TargetOfOpeningPage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string page{std::istreambuf_iterator<char>(in), {}};
    const std::string start = "content=\"0;url=";
    const auto at = page.find(start);
    if (at == std::string::npos)
        return {};
    std::string url =
        page.substr(at + start.size(), page.find('"', at + start.size()) - at - start.size());
    for (std::size_t amp = url.find("&amp;"); amp != std::string::npos; amp = url.find("&amp;"))
        url.replace(amp, 5, "&");
    return url;
}

// The page is a file that only its owner, this user, may read, in a folder nobody else may
// enter.
inline bool IsPrivatePage(const std::string& path) {
    struct stat page {};
    struct stat folder {};
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return ::lstat(path.c_str(), &page) == 0 && S_ISREG(page.st_mode) &&
           page.st_uid == ::geteuid() && (page.st_mode & 077) == 0 &&
           ::lstat(parent.c_str(), &folder) == 0 && folder.st_uid == ::geteuid() &&
           (folder.st_mode & 077) == 0;
}

}  // namespace tevrano::test
