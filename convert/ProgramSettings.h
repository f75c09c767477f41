// The settings of a conversion that this program runs, for the wizard's "Start to Convert" and
// for tevrano-convert alike: the program's kit, the user's folders, the slideshow template
// built into the program, and Ruffle's folder among the program's data.
#pragma once

#include <string>

#include "convert/ConversionDriver.h"

namespace tevrano::convert {

// Ruffle's folder among the data of the program whose executable lies in `programFolder`
// (platform::LocateKit), whether or not it is there.
std::string RuffleFolderOf(const std::string& programFolder);

// The settings of the conversions by the program in `programFolder`. Asks for the user's folders
// now (platform::ScriptDir, ConfigFolder), which makes them exist; a folder that is unknown stays
// empty, and the staging then fails.
ConversionSettings ProgramConversionSettings(const std::string& programFolder);

}  // namespace tevrano::convert
