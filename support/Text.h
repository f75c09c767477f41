// Small text rules shared by the wizard, the conversion and the automation objects: letter
// case as the program's names know it (ASCII only) and numbers as the program reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tevrano {

// The ASCII letters A to Z become a to z; every other byte (UTF-8 included) stays.
char AsciiLower(char c);
std::string AsciiLower(std::string_view text);
// True when both texts are the same but for the letter case of ASCII letters.
bool SameIgnoringCase(std::string_view a, std::string_view b);
// Where `what` first occurs in `text`, ignoring the case of ASCII letters; npos when it does
// not, or when `what` is empty.
std::size_t FindIgnoringCase(std::string_view text, std::string_view what);

// The text as it may stand in HTML, in an element or a quoted attribute: "&", "<", ">" and
// '"' as character references.
std::string HtmlEscaped(std::string_view text);

// The number in a text that has the form of a decimal number, without the blanks around it:
// optional blanks (spaces and tabs) around an optional sign, digits with an optional decimal
// point ("1.", ".5") and an optional exponent ("2e3"); no hexadecimal, infinity or NaN. None
// when the whole text has another form.
std::optional<std::string_view> NumberText(std::string_view text);
// The value of a text of that form, read with "." as the decimal point whatever the locale;
// none for another form or a value beyond the range of a double.
std::optional<double> ReadNumber(std::string_view text);

// `text` for an address (a URL): every byte but the letters, digits, "-", ".", "_", "~" and
// those in `keep` as "%" and two upper-case hexadecimal digits.
std::string PercentEncoded(std::string_view text, std::string_view keep = {});

}  // namespace tevrano
