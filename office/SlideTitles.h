// A slide's title as the slide shows it, from the texts of its shapes as the office reads them
// (OfficeConnection.h, OfficeDocument::SlideTexts): the text of its title placeholder; for a
// slide without one (or with an empty one), the first line of its first text; none for a slide
// without text.
//
// The old symbol fonts put their characters at U+F020 to U+F0FF, where a text shown in any
// other font has boxes: those become the Unicode characters that they show (Symbol's Greek
// letters, arrows and signs; Wingdings' bullets and ticks) or are dropped.
#pragma once

#include <string>
#include <vector>

namespace tevrano::office {

// A run of text in one font, in UTF-16 as the office gives it; paragraphs and line breaks as
// "\n" (or U+2028, U+2029).
struct TextRun {
    std::u16string text;
    std::string font;  // the run's font, or empty when the text holds no symbol-font character
};

// The text of one shape of a slide, in the slide's order of its shapes.
struct ShapeText {
    bool title = false;  // the slide's title placeholder
    std::vector<TextRun> runs;
};

// The slide's title in UTF-8 on one line: line breaks and other blanks as single spaces, none
// at either end; empty for a slide without text.
std::string SlideTitleOf(const std::vector<ShapeText>& shapes);

// True when `text` holds a character of the symbol fonts' range (U+F020 to U+F0FF), whose font
// then decides what it shows.
bool HoldsSymbolFontCharacters(const std::u16string& text);

}  // namespace tevrano::office
