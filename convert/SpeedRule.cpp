#include "convert/SpeedRule.h"

#include <algorithm>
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

std::optional<std::string> SpeedScriptText(const std::string& text) {
    if (!IsAcceptedSpeed(text))
        return std::nullopt;
    // The digits without the point, and where the point goes among them; the exponent moves
    // it. An accepted number is positive and below 100, so the point lands near the front.
    const std::string form = *NumberForm(text);
    std::string digits;
    long long point = 0;
    std::size_t i = (form[0] == '+') ? 1 : 0;
    for (; i < form.size() && IsDigit(form[i]); ++i)
        digits += form[i];
    point = static_cast<long long>(digits.size());
    if (i < form.size() && form[i] == '.') {
        for (++i; i < form.size() && IsDigit(form[i]); ++i)
            digits += form[i];
    }
    if (i < form.size()) {  // the exponent
        ++i;
        const bool negative = form[i] == '-';
        if (form[i] == '+' || form[i] == '-')
            ++i;
        long long exponent = 0;
        for (; i < form.size(); ++i)
            exponent = std::min(exponent * 10 + (form[i] - '0'), 1000000000LL);
        point += negative ? -exponent : exponent;
    }
    const std::size_t lead = digits.find_first_not_of('0');
    digits.erase(0, lead);
    point -= static_cast<long long>(lead);
    digits.erase(digits.find_last_not_of('0') + 1);
    // From 19.5 to 90.5: two digits before the point.
    const std::size_t whole = static_cast<std::size_t>(point);
    if (digits.size() <= whole)
        return digits + std::string(whole - digits.size(), '0');
    return digits.substr(0, whole) + "." + digits.substr(whole);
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
