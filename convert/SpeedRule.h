// The rule for the display speed text.
#pragma once

#include <optional>
#include <string>

namespace tevrano::convert {

// The nearest whole number (halves to the even one) of a text that reads as a number:
// optional surrounding blanks, an optional sign, digits with an optional decimal point and
// an optional exponent. None when the text does not read as a number or its value lies
// beyond the 32-bit range.
std::optional<long> SpeedTextValue(const std::string& text);

// True when the text reads as a number whose nearest whole number lies from 20 to 90.
bool IsAcceptedSpeed(const std::string& text);

// What the speed check of the window makes of a text: accepted; not a number (an empty
// text included); or a number whose nearest whole number lies outside 20 to 90 (beyond the
// 32-bit range included).
enum class SpeedVerdict { Accepted, NotANumber, OutOfRange };
SpeedVerdict CheckSpeedText(const std::string& text);

// An accepted speed as the script takes it: the same number written in plain decimal, with
// no blanks, sign, exponent, leading zeros or trailing zeros after the point ("050" gives
// 50, " 5e1 " gives 50, "19.5" stays 19.5), so that the interpreter reads the number the
// window accepted (it would read "050" as an octal 40). None for a text that is not
// accepted.
std::optional<std::string> SpeedScriptText(const std::string& text);

}  // namespace tevrano::convert
