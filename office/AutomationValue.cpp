#include "office/AutomationValue.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "support/Text.h"

namespace tevrano::automation {
namespace {

// The range is checked after rounding: for 16 bits, 32767.4 becomes 32767 and passes, while
// 32767.5 becomes 32768 and overflows. NaN must be refused first, because it would pass both
// comparisons and reach the cast.
std::int64_t RoundToWhole(double v, std::int64_t low, std::int64_t high) {
    if (!std::isfinite(v))
        throw AutomationError("Overflow");
    const double r = std::nearbyint(v);  // the default rounding mode: halves to even
    if (r < static_cast<double>(low) || r > static_cast<double>(high))
        throw AutomationError("Overflow");
    return static_cast<std::int64_t>(r);
}

}  // namespace

double Value::ToDouble() const {
    // True counts as -1, not 1, so ToInt16 and ToInt32 give -1 for it as well.
    if (auto* b = std::get_if<bool>(&v_))
        return *b ? -1.0 : 0.0;
    if (auto* i = std::get_if<std::int16_t>(&v_))
        return *i;
    if (auto* i = std::get_if<std::int32_t>(&v_))
        return *i;
    if (auto* d = std::get_if<double>(&v_))
        return *d;
    if (auto* s = std::get_if<std::string>(&v_)) {
        if (const auto v = ReadNumber(*s))
            return *v;
        throw AutomationError("Type mismatch: '" + *s + "' is not a number");
    }
    if (IsEmpty())
        return 0.0;
    throw AutomationError("Type mismatch: an object is not a number");
}

std::int16_t Value::ToInt16() const {
    return static_cast<std::int16_t>(RoundToWhole(ToDouble(),
                                                  std::numeric_limits<std::int16_t>::min(),
                                                  std::numeric_limits<std::int16_t>::max()));
}

std::int32_t Value::ToInt32() const {
    return static_cast<std::int32_t>(RoundToWhole(ToDouble(),
                                                  std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max()));
}

bool Value::ToBool() const {
    if (auto* b = std::get_if<bool>(&v_))
        return *b;
    if (auto* s = std::get_if<std::string>(&v_)) {
        if (SameIgnoringCase(*s, "true"))
            return true;
        if (SameIgnoringCase(*s, "false"))
            return false;
    }
    return ToDouble() != 0.0;
}

std::string Value::ToString() const {
    if (auto* s = std::get_if<std::string>(&v_))
        return *s;
    if (auto* b = std::get_if<bool>(&v_))
        return *b ? "True" : "False";
    if (auto* i = std::get_if<std::int16_t>(&v_))
        return std::to_string(*i);
    if (auto* i = std::get_if<std::int32_t>(&v_))
        return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v_)) {
        char buf[64];
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as "0.3", and
        // 3.0 as "3".
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    if (IsEmpty())
        return {};
    throw AutomationError("Type mismatch: an object is not a string");
}

ObjectPtr Value::ToObject() const {
    // A null pointer can be held too; IsObject is then true, yet this throws, so callers never
    // receive null.
    if (auto* o = std::get_if<ObjectPtr>(&v_)) {
        if (*o)
            return *o;
    }
    throw AutomationError("Object required");
}

}  // namespace tevrano::automation
