#include "office/SlideTitles.h"

#include <QChar>
#include <QList>
#include <QString>

#include <array>

#include "support/Text.h"

namespace tevrano::office {
namespace {

constexpr char16_t kSymbolFirst = 0xF020;
constexpr char16_t kSymbolLast = 0xF0FF;

// What the Symbol font shows at its codes 0x20 to 0xFF, as Unicode; 0 for the pieces of large
// brackets and the codes that it leaves empty.
constexpr std::array<char16_t, 224> kSymbol = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A,
    0x039B, 0x039C, 0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F,
    // 0x60
    0x0000, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA,
    0x03BB, 0x03BC, 0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B,
    0x007C, 0x007D, 0x223C, 0x0000,
    // 0x80 and 0x90: empty
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
    0x2190, 0x2191, 0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x0000, 0x0000, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284,
    0x2282, 0x2286, 0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4,
    0x21D0, 0x21D1, 0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x27E8, 0x00AE, 0x00A9, 0x2122, 0x2211, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xF0
    0x0000, 0x27E9, 0x222B, 0x2320, 0x0000, 0x2321, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// What Wingdings shows at the codes that decks use for bullets, marks and arrows; the rest of
// its pictures have no plain counterpart and are dropped.
char16_t Wingdings(unsigned code) {
    switch (code) {
        case 0x20:
            return 0x0020;
        case 0x6C:
            return 0x25CF;  // black circle
        case 0x6D:
            return 0x274D;  // shadowed white circle
        case 0x6E:
            return 0x25A0;  // black square
        case 0x6F:
            return 0x25A1;  // white square
        case 0x70:
            return 0x25A0;
        case 0x71:
            return 0x2751;  // shadowed white square
        case 0x72:
            return 0x2752;
        case 0x73:
            return 0x2B27;  // black medium lozenge
        case 0x74:
            return 0x29EB;  // black lozenge
        case 0x75:
            return 0x25C6;  // black diamond
        case 0x76:
            return 0x2756;  // black diamond minus white X
        case 0x77:
            return 0x2B25;  // black medium diamond
        case 0x9E:
            return 0x00B7;  // middle dot
        case 0x9F:
            return 0x2022;  // bullet
        case 0xA0:
            return 0x25AA;  // black small square
        case 0xA1:
            return 0x25CB;  // white circle
        case 0xA7:
            return 0x25AA;  // black small square
        case 0xA8:
            return 0x25FB;  // white medium square
        case 0xD8:
            return 0x27A2;  // arrowhead
        case 0xDF:
            return 0x2190;
        case 0xE0:
            return 0x2192;
        case 0xE8:
            return 0x2794;  // heavy wide-headed arrow
        case 0xEF:
            return 0x21E6;
        case 0xF0:
            return 0x21E8;  // white right arrow
        case 0xFB:
            return 0x2717;  // ballot X
        case 0xFC:
            return 0x2713;  // check mark
        case 0xFD:
            return 0x2612;  // ballot box with X
        case 0xFE:
            return 0x2611;  // ballot box with check
        default:
            return 0;
    }
}

// What a symbol-font character of `font` shows, or 0 when it is dropped. Wingdings has its
// bullets; the other picture fonts have nothing plain; any other font holds the character
// as Symbol does (the .ppt format keeps Symbol's characters there whatever the run's font).
char16_t SymbolFontCharacter(char16_t c, const std::string& font) {
    const unsigned code = c - 0xF000u;
    const std::string name = support::AsciiLower(font);
    if (name == "wingdings")
        return Wingdings(code);
    if (name.rfind("wingdings", 0) == 0 || name == "webdings" || name == "marlett")
        return 0;
    return kSymbol[code - 0x20];
}

// The runs as one text, symbol-font characters made plain and every blank, line break and
// control character a single space.
QString PlainText(const std::vector<TextRun>& runs) {
    QString text;
    for (const TextRun& run : runs) {
        for (const char16_t c : run.text) {
            char16_t shown = c;
            if (c >= kSymbolFirst && c <= kSymbolLast)
                shown = SymbolFontCharacter(c, run.font);
            if (shown == 0)
                continue;
            text += QChar(shown);
        }
    }
    return text;
}

bool IsLineBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == QChar(0x2028) || c == QChar(0x2029);
}

// `text` on one line: each run of blanks (line breaks and control characters among them) a
// single space, none at either end.
std::string OneLine(const QString& text) {
    QString line;
    bool blank = false;
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || IsLineBreak(c)) {
            blank = !line.isEmpty();
            continue;
        }
        if (blank)
            line += u' ';
        blank = false;
        line += c;
    }
    return line.toStdString();
}

// The first line of `text` that holds more than blanks.
QString FirstLine(const QString& text) {
    QString line;
    for (const QChar c : text) {
        if (IsLineBreak(c)) {
            if (!line.trimmed().isEmpty())
                return line;
            line.clear();
            continue;
        }
        line += c;
    }
    return line;
}

}  // namespace

bool HoldsSymbolFontCharacters(const std::u16string& text) {
    for (const char16_t c : text) {
        if (c >= kSymbolFirst && c <= kSymbolLast)
            return true;
    }
    return false;
}

std::string SlideTextOf(const std::vector<ShapeText>& shapes) {
    QString text;
    int characters = 0;
    auto add = [&](const std::vector<TextRun>& runs) {
        QString line;
        for (const QChar c : PlainText(runs) + u'\n') {
            if (!IsLineBreak(c)) {
                line += c;
                continue;
            }
            const QString one = QString::fromStdString(OneLine(line));
            line.clear();
            if (one.isEmpty() || characters >= kLongestSlideText)
                continue;
            if (!text.isEmpty())
                text += u'\n';
            const int room = kLongestSlideText - characters;
            // Counted in characters, a pair of UTF-16 surrogates one.
            const int length = static_cast<int>(one.toUcs4().size());
            if (length <= room) {
                text += one;
                characters += length;
            } else {
                const QList<uint> kept = one.toUcs4().mid(0, room);
                text += QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()),
                                          kept.size());
                text += QChar(0x2026);
                characters = kLongestSlideText;
            }
        }
    };
    for (const ShapeText& shape : shapes) {
        if (shape.title)
            add(shape.runs);
    }
    for (const ShapeText& shape : shapes) {
        if (!shape.title)
            add(shape.runs);
    }
    return text.toStdString();
}

std::string SlideTitleOf(const std::vector<ShapeText>& shapes) {
    for (const ShapeText& shape : shapes) {
        if (!shape.title)
            continue;
        std::string title = OneLine(PlainText(shape.runs));
        if (!title.empty())
            return title;
    }
    for (const ShapeText& shape : shapes) {
        std::string line = OneLine(FirstLine(PlainText(shape.runs)));
        if (!line.empty())
            return line;
    }
    return {};
}

}  // namespace tevrano::office
