/*
 * Finds the running executable and, from its folder, the files that ship with it. LocateKit picks
 * one of two layouts and stores the folders in a ProgramKit, whose methods only join names to them
 * and do not check that the files exist. The root folder is kept as empty text, so that adding "/"
 * and a name gives a single slash.
 */
#include "platform/ProgramFolder.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifndef TEVRANO_LIBRARY_FROM_PROGRAMS
#define TEVRANO_LIBRARY_FROM_PROGRAMS "../lib/tevrano/php"
#endif
#ifndef TEVRANO_DATA_FROM_PROGRAMS
#define TEVRANO_DATA_FROM_PROGRAMS "../share/tevrano"
#endif

namespace tevrano::platform {

std::string ProgramFile() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        throw std::runtime_error("The program folder cannot be determined: " +
                                 (ec ? ec.message() : std::string("no executable path")));
    }
    return exe.string();
}

std::string ProgramFolder() {
    std::string folder = std::filesystem::path(ProgramFile()).parent_path().string();
    // The root's lone "/" survives this loop and is turned into empty text below.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder == "/" ? std::string() : folder;
}

namespace {

// The library and data folders of the installed layout, relative to the executables' folder
// (fixed when the build is configured).
constexpr const char* kLibraryFromPrograms = TEVRANO_LIBRARY_FROM_PROGRAMS;
constexpr const char* kDataFromPrograms = TEVRANO_DATA_FROM_PROGRAMS;

// programFolder joined with a relative path, ".." taken away lexically: /usr/bin and
// "../share/tevrano" give /usr/share/tevrano.
std::string Below(const std::string& programFolder, const std::string& relative) {
    // The disk is not consulted, so symbolic links are not followed before ".." is taken away.
    // Empty text must become "/" here, or the result would be a relative path.
    const std::filesystem::path joined =
        (std::filesystem::path(programFolder.empty() ? "/" : programFolder) / relative)
            .lexically_normal();
    std::string text = joined.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

}  // namespace

ProgramKit LocateKit(const std::string& programFolder) {
    ProgramKit kit;
    kit.programFolder = programFolder;
    const std::string data = Below(programFolder, kDataFromPrograms);
    std::error_code ec;
    // The data folder alone decides; the library folder is not looked for. An error while asking
    // counts as no folder and selects the layout beside the program.
    if (std::filesystem::is_directory(data, ec)) {
        kit.installed = true;
        kit.dataFolder = data;
        kit.libraryFolder = Below(programFolder, kLibraryFromPrograms);
    } else {
        kit.libraryFolder = programFolder;
        kit.dataFolder = programFolder;
    }
    return kit;
}

std::string ProgramKit::Path(KitFile file) const {
    switch (file) {
        case KitFile::SettingsFile:
            return dataFolder + "/php.ini";
        case KitFile::StyleFile:
            return dataFolder + "/convertcolors.php";
        case KitFile::MovieExtension:
            return libraryFolder + "/ming.so";
        case KitFile::HelpPage:
            return dataFolder + "/help.html";
    }
    // Reached only by a value that is none of the enumerators.
    throw std::invalid_argument("unknown kit file");
}

std::string ProgramKit::DataPath(const std::string& name) const {
    return dataFolder + "/" + name;
}

std::string ProgramKit::TempFolder() const {
    // Callers must expect empty text for an installed program and not add a name to it.
    return installed ? std::string() : programFolder + "/temp";
}

}  // namespace tevrano::platform
