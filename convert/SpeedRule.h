// The rule for the display speed text.
#pragma once

#include <optional>
#include <string>
#include <utility>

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

// A display speed that the rule accepts, as a conversion takes it: made only from an accepted
// text, so that whoever holds one holds a speed the window would let through. It keeps the
// number as typed, in plain decimal (SpeedScriptText): the box accepts "19.5", and the script
// gets 19.5, not its whole number.
class DisplaySpeed {
  public:
    // The speed box's value at start, 50.
    DisplaySpeed() = default;
    // The speed of an accepted text; none for one that is not (CheckSpeedText says why).
    static std::optional<DisplaySpeed> OfText(const std::string& text);
    // The nearest whole number, from 20 to 90.
    int whole() const { return whole_; }
    // The number in plain decimal, as the script takes it.
    const std::string& scriptText() const { return script_; }

  private:
    DisplaySpeed(int whole, std::string script) : whole_(whole), script_(std::move(script)) {}
    int whole_ = 50;
    std::string script_ = "50";
};

}  // namespace tevrano::convert
