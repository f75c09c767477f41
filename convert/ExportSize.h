// The export size as the window's hidden boxes hold it (txtW, txtH): text made into the 16-bit
// whole number that the slide export takes.
#pragma once

#include <cstdint>
#include <string>

namespace tevrano::convert {

// The pictures' size unless a host says otherwise: the movie's stage.
inline constexpr std::int16_t kExportWidth = 720;
inline constexpr std::int16_t kExportHeight = 540;

// The size of every slide picture, in pixels.
struct ExportSize {
    std::int16_t width = kExportWidth;
    std::int16_t height = kExportHeight;
};

// The nearest whole number (halves to the even one) of a text that reads as a number (blanks
// around it, a sign, digits with a decimal point and an exponent). Throws std::runtime_error
// "Type mismatch: '<text>' is not a number" when it does not, and "Overflow" when that number
// lies beyond the 16-bit range.
std::int16_t ExportSizeOfText(const std::string& text);

// The size of the texts of both boxes, the width read first: throws what ExportSizeOfText
// throws for the first that is no such number.
ExportSize ExportSizeOfTexts(const std::string& width, const std::string& height);

}  // namespace tevrano::convert
