#include "convert/SpeedRule.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tevrano {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number's text without its blanks, when the whole text has the number's form.
std::optional<std::string> NumberForm(const std::string& text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    std::size_t i = b;
    if (i < e && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < e && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < e && text[i] == '.') {
        ++i;
        while (i < e && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < e && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < e && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < e && IsDigit(text[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != e)
        return std::nullopt;
    return text.substr(b, e - b);
}

}  // namespace

std::optional<long> SpeedTextValue(const std::string& text) {
    const auto form = NumberForm(text);
    if (!form)
        return std::nullopt;
    // from_chars reads the decimal point whatever the user's locale says (strtod would
    // stop at the "." under a decimal-comma locale); it takes no leading "+".
    const char* first = form->data();
    const char* last = first + form->size();
    if (*first == '+')
        ++first;
    double v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (ec == std::errc::result_out_of_range)
        return std::nullopt;  // beyond any whole number the box may hold
    if (ec != std::errc() || end != last || !std::isfinite(v))
        return std::nullopt;
    const double r = std::nearbyint(v);
    if (r < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<long>(r);
}

bool IsAcceptedSpeed(const std::string& text) {
    const auto v = SpeedTextValue(text);
    return v && *v >= 20 && *v <= 90;
}

SpeedVerdict CheckSpeedText(const std::string& text) {
    if (!NumberForm(text))
        return SpeedVerdict::NotANumber;
    return IsAcceptedSpeed(text) ? SpeedVerdict::Accepted : SpeedVerdict::OutOfRange;
}

}  // namespace tevrano
