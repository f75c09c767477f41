#include "platform/UserFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include "support/FileSystem.h"

namespace tevrano::platform {
namespace {

std::string Location(QStandardPaths::StandardLocation which) {
    return QStandardPaths::writableLocation(which).toStdString();
}

// Creates `folder` (and missing parents) for the owner only, and gives `folder` itself to
// its owner alone whatever its mode was (the parents it did not make keep theirs). A folder
// whose mode cannot be set is left as it is; the staging reports it.
void MakeOwnerFolder(const std::string& folder) {
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos == folder.size() || folder[pos] == '/') {
            const std::string part = folder.substr(0, pos);
            (void)::mkdir(part.c_str(), 0700);
        }
    }
    try {
        support::MakeFolderPrivate(folder);
    } catch (const support::FileSystemError&) {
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

RuntimeFolder UserRuntimeFolder() {
    const std::string named =
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
            .toStdString();
    // Qt gives empty text when it refuses its folder; the one it refused last is its own
    // stand-in for a missing or unusable $XDG_RUNTIME_DIR.
    const std::string folder = !named.empty() ? named
                                              : QFile::encodeName(QDir::tempPath()).toStdString() +
                                                    "/runtime-" + support::UserNameOf(::geteuid());
    const std::string problem = support::PrivateFolderProblem(folder);
    if (!named.empty() && problem.empty())
        return {named, {}};
    return {{}, problem.empty() ? "no runtime folder is known" : problem};
}

std::string CacheFolder() {
    const std::string cache = Location(QStandardPaths::GenericCacheLocation);
    if (cache.empty())
        return {};
    MakeOwnerFolder(cache + "/tevrano");
    return cache + "/tevrano";
}

}  // namespace tevrano::platform
