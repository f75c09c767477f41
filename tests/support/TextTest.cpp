// Letter case as the program's names know it (ASCII only) and numbers as it reads them.
#include "support/Text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "support/BlankText.h"

namespace tevrano::support {
namespace {

TEST(Text, OnlyAsciiLettersChangeTheirCase) {
    EXPECT_EQ(AsciiLower("PowerPoint.Application ÄÖ ß"), "powerpoint.application ÄÖ ß");
    EXPECT_TRUE(SameIgnoringCase("ActivePresentation", "activepresentation"));
    EXPECT_FALSE(SameIgnoringCase("Ä", "ä"));
    EXPECT_FALSE(SameIgnoringCase("Count", "Counts"));
    EXPECT_EQ(FindIgnoringCase("$picarray=array($PICPIC);", "$picpic"), 16u);
    EXPECT_EQ(FindIgnoringCase("abc", ""), std::string_view::npos);
    EXPECT_EQ(FindIgnoringCase("ab", "abc"), std::string_view::npos);
}

TEST(Text, NumbersReadTheSameInEveryLocale) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"50", 50},
        {" +19.5\t", 19.5},
        {"-.5", -0.5},
        {"5.", 5},
        {"5e1", 50},
        {"1E-2", 0.01},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"5e", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e400", std::nullopt},
        {"19,5", std::nullopt},
        {"--1", std::nullopt},
    };
    // A decimal-comma locale, where one is installed, must not change the reading.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const auto& c : cases) {
        EXPECT_EQ(ReadNumber(c.text), c.value) << "'" << c.text << "'";
        EXPECT_EQ(NumberText(c.text).has_value(),
                  c.value.has_value() || std::string(c.text) == "1e400")
            << "'" << c.text << "'";
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(NumberText(" \t-2.5e1 "), "-2.5e1");
}

TEST(Text, BlankHasTwoMeaningsSpacesOnlyAndAnyWhiteSpace) {
    struct Case {
        QString text;
        bool onlySpaces;
        bool onlyWhiteSpace;
    };
    const Case cases[] = {
        {QString(), true, true},
        {QStringLiteral("   "), true, true},
        {QStringLiteral("\t"), false, true},
        {QStringLiteral(" \n \r\n"), false, true},
        {QString(QChar(0x00A0)), false, true},  // no-break space
        {QString(QChar(0x3000)), false, true},  // ideographic space
        {QStringLiteral(" a "), false, false},
        {QStringLiteral("Talk.ppt"), false, false},
        {QString(QChar(0x200B)), false, false},  // a zero-width space is no white space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(HasOnlySpaces(c.text), c.onlySpaces);
        EXPECT_EQ(HasOnlyWhiteSpace(c.text), c.onlyWhiteSpace);
    }
}

TEST(Text, PercentEncodingKeepsTheUnreservedBytesAndTheOnesAskedFor) {
    EXPECT_EQ(PercentEncoded("Q3 review #2.mp4"), "Q3%20review%20%232.mp4");
    EXPECT_EQ(PercentEncoded("a-b_c.d~e"), "a-b_c.d~e");
    EXPECT_EQ(PercentEncoded("/tmp/a b/Präsentation"), "%2Ftmp%2Fa%20b%2FPr%C3%A4sentation");
    EXPECT_EQ(PercentEncoded("/tmp/a b/%", "/"), "/tmp/a%20b/%25");
    EXPECT_EQ(PercentEncoded(std::string("\0\n<\"&", 5)), "%00%0A%3C%22%26");
}

// Names as printed lines show them, as `ls -b` writes them (the cases are what `ls -b` printed
// for such files in a UTF-8 locale, spaces aside), read back as the list of a batch reads them,
// and as JSON strings.
TEST(Text, NamesAreEscapedAsLsBWritesThemAndReadBack) {
    const struct {
        std::string name;
        const char* line;
        const char* json;
    } cases[] = {
        {"plain.ppt", "plain.ppt", "\"plain.ppt\""},
        {"a b.ppt", "a b.ppt", "\"a b.ppt\""},
        {"new\nline.ppt", "new\\nline.ppt", "\"new\\nline.ppt\""},
        {"tab\there\r", "tab\\there\\r", "\"tab\\there\\r\""},
        {"back\\slash", "back\\\\slash", "\"back\\\\slash\""},
        {"esc\033[31mred", "esc\\033[31mred", "\"esc\\u001b[31mred\""},
        {"bell\a\v", "bell\\a\\v", "\"bell\\u0007\\u000b\""},
        {"del\x7f", "del\\177", "\"del\\u007f\""},
        {"hi\xffx", "hi\\377x", "\"hi\\\\377x\""},
        {"cut\xc3", "cut\\303", "\"cut\\\\303\""},
        {"c1\xc2\x85", "c1\\302\\205", "\"c1\xc2\x85\""},
        {"caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5", "\"caf\xc3\xa9 \xe6\x97\xa5\""},
        {"quote\"", "quote\"", "\"quote\\\"\""},
        {"overlong\xc0\xaf", "overlong\\300\\257", "\"overlong\\\\300\\\\257\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapedForLine(c.name), c.line) << c.line;
        EXPECT_EQ(UnescapedName(c.line), c.name) << c.line;
        EXPECT_EQ(JsonString(c.name), c.json) << c.line;
        EXPECT_EQ(EscapedForLine(c.name).find('\n'), std::string::npos) << c.line;
    }
    // `ls -b` writes a space as "\ "; a backslash before anything else stays.
    EXPECT_EQ(UnescapedName("a\\ b\\ "), "a b ");
    EXPECT_EQ(UnescapedName("C:\\x\\9\\"), "C:\\x\\9\\");
    EXPECT_EQ(UnescapedName("\\400\\07"), "\\400\\07");
}

}  // namespace
}  // namespace tevrano::support
