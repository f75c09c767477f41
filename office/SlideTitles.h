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

// A hyperlink of a slide: its address and its area, in fractions of the slide's width and
// height from its top-left corner.
struct SlideLink {
    std::string url;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// What a slide says: its title (SlideTitleOf), its text (SlideTextOf), its speaker notes
// (SlideTextOf of the notes page's texts) and its hyperlinks (from the PDF that the office
// wrote, PdfLinks.h).
struct SlideWords {
    std::string title;
    std::string text;
    std::string notes;
    std::vector<SlideLink> links;
};

// The most characters that SlideTextOf keeps of a slide's text or notes; a longer text ends
// with "\u2026".
inline constexpr int kLongestSlideText = 5000;

// The texts of `shapes` in their order (the title's first, as the slide reads) in UTF-8, a
// line of text each: blanks and control characters as single spaces, none at either end of a
// line, no empty lines, symbol-font characters as SlideTitleOf makes them; at most
// kLongestSlideText characters.
std::string SlideTextOf(const std::vector<ShapeText>& shapes);

// The slide's title in UTF-8 on one line: line breaks and other blanks as single spaces, none
// at either end; empty for a slide without text.
std::string SlideTitleOf(const std::vector<ShapeText>& shapes);

// True when `text` holds a character of the symbol fonts' range (U+F020 to U+F0FF), whose font
// then decides what it shows.
bool HoldsSymbolFontCharacters(const std::u16string& text);

}  // namespace tevrano::office
