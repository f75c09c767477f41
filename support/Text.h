// Small text rules shared by the wizard, the conversion and the office: letter case as the
// program's names know it (ASCII only) and numbers as the program reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tevrano::support {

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

// A name (or any text) as one printed line shows it, as `ls -b` writes names: a backslash as
// "\\", the control characters BEL, BS, TAB, LF, VT, FF and CR as "\a", "\b", "\t", "\n",
// "\v", "\f" and "\r", every other control character (C0, DEL, C1) and every byte that is
// not part of valid UTF-8 as "\ooo", three octal digits a byte; everything else, spaces and
// letters of any script included, as it is. A name can then never split a printed line, nor
// write a line of its own.
std::string EscapedForLine(std::string_view text);
// The text that such an escaped form stands for, also as `ls -b` writes it ("\ " for a space):
// the escapes above are read back; a backslash before anything else stays as it is.
std::string UnescapedName(std::string_view text);
// The text as a JSON string, quotes included: '"', the backslash and the control characters
// escaped as JSON escapes them, letters of any script as they are; a byte that is not part of
// valid UTF-8 (which JSON cannot hold) as the text "\ooo", as EscapedForLine writes it.
std::string JsonString(std::string_view text);

}  // namespace tevrano::support
