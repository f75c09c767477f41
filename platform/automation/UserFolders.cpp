/*
 * Asks Qt for the per-user data and config locations and creates the tevrano folder under each
 * before handing out a path, or returns empty text, creating nothing, when Qt knows no location.
 */
#include "platform/automation/UserFolders.h"

#include <sys/stat.h>

#include <QStandardPaths>
#include <QString>

namespace tevrano::platform {
namespace {

std::string Location(QStandardPaths::StandardLocation which) {
    return QStandardPaths::writableLocation(which).toStdString();
}

// Creates `folder` (and missing parents) for the owner only; existing folders keep their
// permissions.
void MakeOwnerFolder(const std::string& folder) {
    // For "/a/b" this makes "/a", then "/a/b"; starting at 1 skips the empty part before the
    // leading slash.
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos == folder.size() || folder[pos] == '/') {
            const std::string part = folder.substr(0, pos);
            (void)::mkdir(part.c_str(), 0700);
        }
    }
}

}  // namespace

std::string ScriptDir() {
    const std::string data = Location(QStandardPaths::GenericDataLocation);
    if (data.empty())
        return {};
    MakeOwnerFolder(data + "/tevrano");
    return data + "/tevrano/php";
}

std::string ConfigFolder() {
    const std::string config = Location(QStandardPaths::GenericConfigLocation);
    if (config.empty())
        return {};
    MakeOwnerFolder(config + "/tevrano");
    return config + "/tevrano";
}

}  // namespace tevrano::platform
