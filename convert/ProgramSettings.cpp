/*
 * Gathers a conversion's settings from the program's folder, the user's folders and the built-in
 * template.
 */
#include "convert/ProgramSettings.h"

#include "platform/ProgramFolder.h"
#include "platform/UserFolders.h"
#include "preview/RufflePage.h"
#include "script/SlideshowTemplate.h"

namespace tevrano::convert {

std::string RuffleFolderOf(const std::string& programFolder) {
    // Only a path is returned; a caller that needs the folder must check that it exists.
    return platform::LocateKit(programFolder).DataPath(std::string(preview::kRuffleFolderName));
}

ConversionSettings ProgramConversionSettings(const std::string& programFolder) {
    // Fields not assigned below keep the defaults of ConversionSettings.
    ConversionSettings settings;
    settings.folders.programFolder = programFolder;
    settings.folders.scriptDir = platform::ScriptDir();
    settings.folders.configFolder = platform::ConfigFolder();
    settings.scriptTemplate = script::SlideshowTemplate();
    settings.ruffleFolder = RuffleFolderOf(programFolder);
    return settings;
}

}  // namespace tevrano::convert
