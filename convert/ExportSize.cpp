/*
 * Turns size texts into 16-bit numbers by reading them as doubles, rounding, then checking the
 * range.
 */
#include "convert/ExportSize.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "support/Text.h"

namespace tevrano::convert {

std::int16_t ExportSizeOfText(const std::string& text) {
    const auto number = support::ReadNumber(text);
    if (!number)
        throw std::runtime_error("Type mismatch: '" + text + "' is not a number");
    const double whole = std::nearbyint(*number);  // the default rounding mode: halves to even
    // Checked while still a double, since casting a value outside the range is undefined.
    // "32767.4" rounds to 32767 and passes; "32767.5" rounds to 32768 and overflows.
    if (whole < std::numeric_limits<std::int16_t>::min() ||
        whole > std::numeric_limits<std::int16_t>::max())
        throw std::runtime_error("Overflow");
    return static_cast<std::int16_t>(whole);
}

ExportSize ExportSizeOfTexts(const std::string& width, const std::string& height) {
    const std::int16_t w = ExportSizeOfText(width);
    return {w, ExportSizeOfText(height)};
}

}  // namespace tevrano::convert
