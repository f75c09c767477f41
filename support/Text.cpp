/*
 * Turns raw bytes into text for one line, JSON, HTML or a URL, and reads names and numbers back
 * from text. Both escapers walk the input by Utf8Length, so valid characters pass whole and a
 * broken byte becomes an octal escape instead of spoiling the output. UnescapedName undoes
 * EscapedForLine, so a new escape in one needs its counterpart in the other. Numbers go through
 * NumberText, which settles the accepted form, before ReadNumber converts them. The functions
 * share no changing state.
 */
#include "support/Text.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tevrano::support {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the valid UTF-8 sequence at `at` (1 to 4), or 0 when the bytes there are not
// one (a stray continuation byte, a cut or overlong sequence, a surrogate, past U+10FFFF).
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    // `at` must lie inside the text, as the lead byte is read unchecked.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned min = 0;
    unsigned code = 0;
    // C0 and C1 could only start overlong sequences, so the range begins at C2. For C3 A9 the lead
    // leaves 3, and the loop below makes (3 << 6) | 0x29 = 0xE9, a length of 2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // `min` catches overlong forms that the lead byte does not show: E0 80 80 decodes to 0, below
    // 0x800.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Writes three digits even for small values, so that a digit following in the text cannot be read
// as part of the escape: 0x1B gives "\033".
void AppendOctal(std::string& out, unsigned char c) {
    out += '\\';
    out += static_cast<char>('0' + (c >> 6));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

// The letter of a C escape for a control character ("n" for LF), or 0.
char CEscape(unsigned char c) {
    switch (c) {
        case '\a':
            return 'a';
        case '\b':
            return 'b';
        case '\t':
            return 't';
        case '\n':
            return 'n';
        case '\v':
            return 'v';
        case '\f':
            return 'f';
        case '\r':
            return 'r';
        default:
            return 0;
    }
}

}  // namespace

std::string EscapedForLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Doubled so that a backslash of the text cannot be mistaken for the start of an escape.
        if (c == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        if (const char letter = CEscape(c)) {
            out += '\\';
            out += letter;
            ++i;
            continue;
        }
        const std::size_t length = Utf8Length(text, i);
        // Besides the ASCII controls this catches U+0080 to U+009F, encoded as C2 80 to C2 9F.
        // Testing the length first ensures that the second byte exists.
        const bool control =
            c < 0x20 || c == 0x7F ||
            (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
        if (length == 0 || control) {
            // A control character is escaped byte by byte, so U+0085 becomes "\302\205". An
            // invalid sequence gives up one byte only, and decoding resumes at the next: E2
            // followed by "A" becomes "\342A".
            for (std::size_t k = 0; k < std::max<std::size_t>(length, 1); ++k)
                AppendOctal(out, static_cast<unsigned char>(text[i + k]));
            i += std::max<std::size_t>(length, 1);
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string UnescapedName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[i + 1];
        // The two strings run in parallel: the letter at an index stands for the control character
        // at the same index.
        static constexpr std::string_view letters = "abtnvfr";
        static constexpr std::string_view controls = "\a\b\t\n\v\f\r";
        if (const auto at = letters.find(next); at != std::string_view::npos) {
            out += controls[at];
            ++i;
        } else if (next == '\\' || next == ' ') {
            out += next;
            // Only a first digit of 0 to 3 is taken, so the value fits a byte: "\101" gives 64 + 0
            // + 1 = 65, "A", and "\377" gives 255. All three digits must be present.
            ++i;
        } else if (i + 3 < text.size() && next >= '0' && next <= '3' && text[i + 2] >= '0' &&
                   text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
            out += static_cast<char>(((next - '0') << 6) | ((text[i + 2] - '0') << 3) |
                                     (text[i + 3] - '0'));
            i += 3;
        } else {
            // An unknown escape keeps its backslash, and the next round copies the character after
            // it.
            out += text[i];
        }
    }
    return out;
}

std::string JsonString(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            const char letter = CEscape(c);
            if (letter != 0 && letter != 'a' && letter != 'v') {
                out += '\\';
                out += letter;
            } else {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            }
            ++i;
        } else if (const std::size_t length = Utf8Length(text, i); length == 0) {
            out += '\\';  // the backslash of "\ooo", escaped for JSON
            AppendOctal(out, c);
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    out += '"';
    return out;
}

// Checks the form without converting and returns a view into the caller's text, which must outlive
// it. " -1.5e3 " gives "-1.5e3"; a leading "+" stays in.
std::optional<std::string_view> NumberText(std::string_view text) {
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
    // Digits on either side of the point suffice: ".5" and "5." pass, "." and "-" do not.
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
    // Leftover characters refuse the whole text, so "12px" is no number. Words such as "inf" and
    // "nan" already failed for want of digits.
    if (i != e)
        return std::nullopt;
    return text.substr(b, e - b);
}

char AsciiLower(char c) {
    // Bytes outside A to Z stay as they are, whatever the locale, so UTF-8 sequences are not
    // damaged. The comparisons below therefore treat "É" and "é" as different.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

std::size_t FindIgnoringCase(std::string_view text, std::string_view what) {
    // Empty `what` counts as not found, unlike std::string_view::find, which would return 0.
    if (what.empty() || what.size() > text.size())
        return std::string_view::npos;
    for (std::size_t i = 0; i + what.size() <= text.size(); ++i) {
        if (SameIgnoringCase(text.substr(i, what.size()), what))
            return i;
    }
    return std::string_view::npos;
}

std::optional<double> ReadNumber(std::string_view text) {
    const auto form = NumberText(text);
    if (!form)
        return std::nullopt;
    // from_chars reads the decimal point whatever the locale says (strtod would stop at the
    // "." under a decimal-comma locale); it takes no leading "+".
    const char* first = form->data();
    const char* last = first + form->size();
    // NumberText lets through one sign at most, so no "-" can follow the skipped "+".
    if (*first == '+')
        ++first;
    double v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    // Text of valid form can still be out of range: "1e999" gives no number rather than infinity.
    if (ec != std::errc() || end != last || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::string PercentEncoded(std::string_view text, std::string_view keep) {
    const auto bytes = [](std::string_view t) {
        return QByteArray(t.data(), static_cast<qsizetype>(t.size()));
    };
    // Qt leaves letters, digits and "-", ".", "_", "~" alone, and `keep` adds to these: "a b/c"
    // with "/" kept becomes "a%20b/c".
    return bytes(text).toPercentEncoding(bytes(keep)).toStdString();
}

std::string HtmlEscaped(std::string_view text) {
    std::string out;
    // One pass over the input, so the "&" of an entity just written is not escaped again. Single
    // quotes pass unchanged; an attribute holding the result needs double quotes around it.
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace tevrano::support
