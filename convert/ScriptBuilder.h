// The script builder: fills a fresh copy of the slideshow template with the picture list
// and the display speed and saves it as "output.php" in ScriptDir.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/BuildError.h"
#include "convert/SpeedRule.h"

namespace tevrano::convert {

inline constexpr std::string_view kPictureListSlot = "$picpic";
inline constexpr std::string_view kSpeedSlot = "$tlspeed";

// Slide i's picture name, "i.jpg", for i = 1 to count.
std::vector<std::string> SlideNames(int count);

// The names, each in double quotes, joined by commas: "1.jpg","2.jpg".
std::string PictureList(const std::vector<std::string>& names);

// The template with its first "$picpic" (any letter case) replaced by the picture list and
// then its first "$tlspeed" by the speed, written in plain decimal (DisplaySpeed::scriptText).
// Throws BuildError for a count below 1 and for a template without its slots.
std::string FillTemplate(std::string_view scriptTemplate, int slideCount,
                         const DisplaySpeed& speed);

// Fills the template and writes it to `scriptPath` with CR LF line ends (replacing a file
// there). Throws BuildError.
void BuildScript(std::string_view scriptTemplate, int slideCount, const DisplaySpeed& speed,
                 const std::string& scriptPath);

}  // namespace tevrano::convert
