// Letter case as the program's names know it (ASCII only) and numbers as it reads them.
#include "support/Text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>

#include "support/BlankText.h"

namespace tevrano {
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

}  // namespace
}  // namespace tevrano
