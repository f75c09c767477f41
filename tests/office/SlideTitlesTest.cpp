// A slide's title from the texts of its shapes as the office reads them.
#include "office/SlideTitles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevrano::office {
namespace {

// Feeds hand-built shapes to SlideTitleOf and compares the UTF-8 title it returns with the
// expected one, case by case in one table. Two small builders make the shapes, one for plain text
// and one for a title placeholder. A second, shorter group of checks probes
// HoldsSymbolFontCharacters at both ends of the range it recognises.
TEST(SlideTitleOf, TheTitlePlaceholderElseTheFirstLineOfTextSymbolFontsMadePlain) {
    const auto text = [](std::u16string t, std::string font = {}) {
        // One run carries the whole text, so a single font applies to the shape; an empty font
        // name means the case does not depend on it.
        return ShapeText{false, {TextRun{std::move(t), std::move(font)}}};
    };
    const auto title = [&](std::u16string t, std::string font = {}) {
        ShapeText shape = text(std::move(t), std::move(font));
        shape.title = true;
        return shape;
    };
    struct Case {
        const char* what;
        std::vector<ShapeText> shapes;
        std::string title;
    };
    const Case cases[] = {
        {"the title placeholder wherever it lies",
         {text(u"Body first"), title(u"The title"), text(u"More")},
         "The title"},
        {"its line breaks and blanks as single spaces",
         {title(u"  Two\nlines\u2028and\u2029more\r\n\vend\t ")},
         "Two lines and more end"},
        {"characters beyond the BMP, markup and right-to-left text as written",
         {title(u"\U0001F600 <&--> \u05E9\u05DC\u05D5\u05DD")},
         "\xF0\x9F\x98\x80 <&--> \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        {"an empty title: the first line of text",
         {title(u" \n "), text(u""), text(u"\n \nFirst line\nsecond")},
         "First line"},
        {"no title: the first shape with text", {text(u"One\ntwo"), text(u"Three")}, "One"},
        {"no text", {text(u""), text(u" \n\t")}, ""},
        {"no shapes", {}, ""},
        {"Symbol's letters and signs",
         {title(u"\uF061\uF062\uF020\uF0A3\uF0B7\uF0E5\uF0F2 \uF057", "Symbol")},
         "\xCE\xB1\xCE\xB2 \xE2\x89\xA4\xE2\x80\xA2\xE2\x88\x91\xE2\x88\xAB \xCE\xA9"},
        {"Symbol's empty codes and bracket pieces go",
         {title(u"a\uF080\uF0E6\uF0FFb", "Symbol")},
         "ab"},
        {"any other font as Symbol", {title(u"\uF070r", "Arial")}, "\xCF\x80r"},
        {"Wingdings' bullets, ticks and arrows; its other pictures go",
         {title(u"\uF0A7\uF0FC\uF0D8\uF09F\uF04A!", "Wingdings")},
         "\xE2\x96\xAA\xE2\x9C\x93\xE2\x9E\xA2\xE2\x80\xA2!"},
        {"the other picture fonts' characters go",
         {title(u"x\uF021\uF0FC", "Webdings"), text(u"never")},
         "x"},
        {"a title of dropped characters only: the first line of text",
         {title(u"\uF021", "Wingdings 2"), text(u"Body")},
         "Body"},
    };
    // The case's own description is printed on a mismatch, since the loop gives no other hint of
    // which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(SlideTitleOf(c.shapes), c.title) << c.what;
    // The symbol fonts' range, and no more, asks for the runs' fonts.
    EXPECT_TRUE(HoldsSymbolFontCharacters(u"a\uF020"));
    // U+F020 and U+F0FF are the first and last codes that count, and one of them anywhere in the
    // text is enough.
    EXPECT_TRUE(HoldsSymbolFontCharacters(u"\uF0FF"));
    // U+F01F and U+F100 lie one step outside either end. The emoji is stored as the surrogates
    // D83D and DE00, which are below the range too.
    EXPECT_FALSE(HoldsSymbolFontCharacters(u"\uF01F\uF100 \U0001F600"));
}

}  // namespace
}  // namespace tevrano::office
