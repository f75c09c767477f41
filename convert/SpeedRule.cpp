#include "convert/SpeedRule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "support/Text.h"

namespace tevrano::convert {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<long> SpeedTextValue(const std::string& text) {
    // None too beyond any whole number the box may hold.
    const auto v = support::ReadNumber(text);
    if (!v)
        return std::nullopt;
    const double r = std::nearbyint(*v);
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
    const std::string form(*support::NumberText(text));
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

std::optional<DisplaySpeed> DisplaySpeed::OfText(const std::string& text) {
    std::optional<std::string> script = SpeedScriptText(text);
    if (!script)
        return std::nullopt;
    return DisplaySpeed(static_cast<int>(*SpeedTextValue(text)), std::move(*script));
}

SpeedVerdict CheckSpeedText(const std::string& text) {
    if (!support::NumberText(text))
        return SpeedVerdict::NotANumber;
    return IsAcceptedSpeed(text) ? SpeedVerdict::Accepted : SpeedVerdict::OutOfRange;
}

}  // namespace tevrano::convert
