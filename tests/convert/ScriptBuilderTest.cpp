// The script builder: the picture list, the two slots, the speed guard, CR LF line ends.
#include "convert/ScriptBuilder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "TestUtil.h"
#include "convert/SpeedRule.h"
#include "platform/Process.h"
#include "script/SlideshowTemplate.h"

namespace tevrano::convert {
namespace {

using test::ReadFile;
using test::TempDir;

// A tiny template with the two slots as the real one has them, a decoy in a comment after
// them (only the first occurrence is replaced), and LF line ends.
constexpr std::string_view kTemplate =
    "<?\n$picarray=array($picpic);\n$tl=$tlspeed;\n// $PicPic and $TLSPEED again\n?>\n\n";

// The speed of an accepted text.
DisplaySpeed Speed(const char* text) {
    // A refused text is reported but does not end the test; the default speed stands in so that
    // the caller can go on without an exception.
    const std::optional<DisplaySpeed> speed = DisplaySpeed::OfText(text);
    EXPECT_TRUE(speed) << text;
    return speed.value_or(DisplaySpeed());
}

// The limits apply to the rounded value, and a half goes to the even neighbour. So 19.5 becomes 20
// and passes while 19.4 becomes 19 and fails; 90.5 becomes 90 and passes while 90.6 becomes 91 and
// fails.
TEST(SpeedRule, AcceptsWhatReadsAsANumberFrom20To90) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // Blanks around the number are allowed, blanks inside it are not. The refused texts include
    // some that a C conversion would take in whole or in part, such as 0x32 and 50abc, and values
    // too large for a double or an int.
    const Case cases[] = {
        {"50", true},     {"20", true},   {"90", true},    {" 50 ", true},         {"19.5", true},
        {"90.5", true},   {"+50", true},  {"5e1", true},   {"5E+1", true},         {"50.", true},
        {".5e2", true},   {"\t42", true}, {"19.4", false}, {"90.6", false},        {"91", false},
        {"10", false},    {"-50", false}, {"", false},     {"   ", false},         {"abc", false},
        {"50abc", false}, {"5 0", false}, {"0x32", false}, {"1e400", false},       {"50;", false},
        {"5e", false},    {"e5", false},  {".", false},    {"99999999999", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptedSpeed(c.text), c.accepted) << "'" << c.text << "'";
    EXPECT_EQ(SpeedTextValue("abc"), std::nullopt);
    EXPECT_EQ(SpeedTextValue("19.5"), 20);
    // A tie again: 20.5 lies halfway between 20 and 21 and goes to the even 20, where rounding
    // halves up would give 21.
    EXPECT_EQ(SpeedTextValue("20.5"), 20);
    EXPECT_EQ(SpeedTextValue("99999999999"), std::nullopt);
}

TEST(SpeedRule, ReadsTheDecimalPointUnderADecimalCommaLocale) {
    // A German locale made for the test, since the machine may have none generated.
    TempDir locales;
    const auto made = platform::RunProcess(
        "/usr/bin/localedef", {"localedef", "-i", "de_DE", "-f", "UTF-8", locales / "de_DE.UTF-8"});
    ::setenv("LOCPATH", locales.path().c_str(), 1);
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // That localedef ran to its end does not prove that it made the locale, so the switch itself
    // and the resulting decimal point are checked too.
    const bool german = made.exited && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr &&
                        std::string(std::localeconv()->decimal_point) == ",";
    // Collected while the comma is in force and compared after the old locale is back, so neither
    // a failed check nor the skip can leave the comma behind for other tests.
    std::string verdicts;
    if (german) {
        for (const char* speed : {"19.5", "90.6", "4.5e1", "19,5"})
            verdicts += std::string(speed) + (IsAcceptedSpeed(speed) ? "+ " : "- ");
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    ::unsetenv("LOCPATH");
    if (!german)
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here";
    // The point is read as the decimal sign although the locale uses a comma, and the comma is
    // refused although the locale would take it.
    EXPECT_EQ(verdicts, "19.5+ 90.6- 4.5e1+ 19,5- ");
}

TEST(ScriptBuilder, PictureListQuotesEveryNameInSlideOrder) {
    EXPECT_EQ(PictureList(SlideNames(1)), "\"1.jpg\"");
    const std::string three = PictureList(SlideNames(3));
    EXPECT_EQ(three, "\"1.jpg\",\"2.jpg\",\"3.jpg\"");
    // Three quoted names of 7 characters and two commas make 23, the number that the size check on
    // the real template uses.
    EXPECT_EQ(three.size(), 23u);
    const std::string twelve = PictureList(SlideNames(12));
    // The last 26 characters are three quoted names of 8 and two commas. Slides follow in number
    // order, so 10 comes after 9 and not after 1.
    EXPECT_EQ(twelve.substr(twelve.size() - 26), "\"10.jpg\",\"11.jpg\",\"12.jpg\"");
    EXPECT_EQ(PictureList(SlideNames(0)), "");
}

TEST(ScriptBuilder, FillsTheFirstOccurrenceOfEachSlotOnly) {
    const std::string filled = FillTemplate(kTemplate, 3, Speed("50"));
    EXPECT_EQ(filled,
              "<?\n$picarray=array(\"1.jpg\",\"2.jpg\",\"3.jpg\");\n$tl=50;\n"
              "// $PicPic and $TLSPEED again\n?>\n\n");
    // Slots are found in any letter case.
    EXPECT_EQ(FillTemplate("a($PICPIC) b=$TlSpeed;", 1, Speed("20")), "a(\"1.jpg\") b=20;");
}

// The text loses its plus sign, blanks, leading zeros and closing zeros after the point, and an
// exponent is worked out by moving the point: ".195e+2" becomes 19.5 and "5000e-2" becomes 50. The
// last row keeps all its digits, more than a double could hold, so the number must not take a
// detour through one.
TEST(ScriptBuilder, AnAcceptedSpeedGoesInWrittenInPlainDecimal) {
    // The interpreter would read "050" as the octal number 40 and refuse "090" outright.
    const struct {
        const char* typed;
        const char* script;
    } cases[] = {
        {"50", "50"},
        {" 50 ", "50"},
        {"050", "50"},
        {"090", "90"},
        {"+0050", "50"},
        {"19.5", "19.5"},
        {"90.5", "90.5"},
        {"19.50", "19.5"},
        {"0019.5", "19.5"},
        {"5e1", "50"},
        {" 5e1 ", "50"},
        {"4.5E1", "45"},
        {".195e+2", "19.5"},
        {"5000e-2", "50"},
        {"0.0000005e8", "50"},
        {"50.", "50"},
        {"+42", "42"},
        {"\t20.000", "20"},
        {"000000000000000000000000000050", "50"},
        {"20.00000000000000000000001", "20.00000000000000000000001"},
    };
    // Each text goes through the bare rule, the speed object and the filled template, which must
    // agree.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(SpeedScriptText(c.typed), std::optional<std::string>(c.script));
        EXPECT_EQ(Speed(c.typed).scriptText(), c.script);
        EXPECT_EQ(FillTemplate("$picpic|$tlspeed", 1, Speed(c.typed)),
                  std::string("\"1.jpg\"|") + c.script);
    }
    // The last text is a number, but one so close to zero that it fails the lower limit; writing
    // it out in plain decimal would take about a billion zeros.
    for (const char* refused : {"", "abc", "19.4", "91", "-50", "0x32", "1e400", "5e-999999999"})
        EXPECT_EQ(SpeedScriptText(refused), std::nullopt) << refused;
}

// Only an accepted speed can be handed to the script builder: what the rule refuses makes no
// speed at all.
TEST(SpeedRule, ASpeedIsMadeOnlyOfAnAcceptedText) {
    // The speed lands in the script unquoted, so whatever followed the number would be run as
    // script code. A closing line break is refused as well, although blanks around a number are
    // not.
    for (const char* speed : {"50; system('touch /tmp/pwned');", "50)", "", "abc", "19.4", "91",
                              "1e400", "50\n", "-050"})
        EXPECT_EQ(DisplaySpeed::OfText(speed), std::nullopt) << speed;
    // The whole number is rounded, while the script text keeps the fraction: 19.5 gives 20 for the
    // one and "19.5" for the other.
    const struct {
        const char* typed;
        int whole;
        const char* script;
    } accepted[] = {{"19.5", 20, "19.5"},
                    {"90.5", 90, "90.5"},
                    {" 050 ", 50, "50"},
                    {"4.5e1", 45, "45"},
                    {"20.5", 20, "20.5"}};
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(Speed(c.typed).whole(), c.whole);
        EXPECT_EQ(Speed(c.typed).scriptText(), c.script);
    }
    // The speed box's value at start.
    EXPECT_EQ(DisplaySpeed().whole(), 50);
    EXPECT_EQ(DisplaySpeed().scriptText(), "50");
}

TEST(ScriptBuilder, NoSlidesIsAFailureAndWritesNoScript) {
    TempDir dir;
    // An empty list would still fill the template, so the count has to be checked before the
    // output file is created.
    EXPECT_THROW(BuildScript(kTemplate, 0, Speed("50"), dir / "output.php"), BuildError);
    EXPECT_FALSE(test::Exists(dir / "output.php"));
}

TEST(ScriptBuilder, ATemplateWithoutItsSlotsIsAFailure) {
    // Each template lacks one of the slots, the first the picture list and the second the speed,
    // so both are shown to be required.
    EXPECT_THROW(FillTemplate("<? $tl=$tlspeed; ?>", 1, Speed("50")), BuildError);
    EXPECT_THROW(FillTemplate("<? $a=array($picpic); ?>", 1, Speed("50")), BuildError);
}

TEST(ScriptBuilder, WritesTheFilledTextWithCrLfAndReplacesAnOldScript) {
    TempDir dir;
    const std::string script = dir / "output.php";
    // Longer than the new script, so writing over it without cutting it off would leave its tail
    // behind.
    test::WriteFile(script, "an older and much longer script text that must vanish entirely");
    BuildScript(kTemplate, 2, Speed("50"), script);
    const std::string first = ReadFile(script);
    EXPECT_EQ(first,
              "<?\r\n$picarray=array(\"1.jpg\",\"2.jpg\");\r\n$tl=50;\r\n"
              "// $PicPic and $TLSPEED again\r\n?>\r\n\r\n");
    // The same inputs give the same bytes; the template itself never changes.
    BuildScript(kTemplate, 2, Speed("50"), script);
    EXPECT_EQ(ReadFile(script), first);
}

TEST(ScriptBuilder, AReadOnlyScriptFileIsAFailure) {
    TempDir dir;
    const std::string script = dir / "output.php";
    // The old text must survive the failure, so the builder may neither empty the file first nor
    // swap a new one into its place.
    test::WriteFile(script, "old");
    ::chmod(script.c_str(), 0444);
    EXPECT_THROW(BuildScript(kTemplate, 1, Speed("50"), script), BuildError);
    EXPECT_EQ(ReadFile(script), "old");
}

TEST(ScriptBuilder, TheRealTemplateFillsToAScriptThatCompiles) {
    const std::string_view real = script::SlideshowTemplate();
    // Filling takes out the two slots and puts in 23 characters of picture names and the 2 of
    // "50", which is the sum that the size check makes.
    const std::string filled = FillTemplate(real, 3, Speed("50"));
    EXPECT_NE(filled.find("$picarray=array(\"1.jpg\",\"2.jpg\",\"3.jpg\");"), std::string::npos);
    EXPECT_NE(filled.find("$tl=50;"), std::string::npos);
    // Every other character is the template's.
    EXPECT_EQ(filled.size(), real.size() - kPictureListSlot.size() + 23 - kSpeedSlot.size() + 2);

    const std::string php = platform::FindOnPath("php");
    // The text checks above have run by now, so a machine without PHP skips only the syntax check.
    if (php.empty())
        GTEST_SKIP() << "no php on PATH";
    TempDir dir;
    BuildScript(real, 3, Speed("50"), dir / "output.php");
    platform::ProcessOptions options;
    options.outputFile = dir / "lint.txt";
    // With -l PHP checks the syntax without running the script. -n ignores the machine's own
    // php.ini, so the short opening tag has to be switched on here.
    const auto r = platform::RunProcess(
        php, {"php", "-n", "-d", "short_open_tag=On", "-l", dir / "output.php"}, options);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << ReadFile(dir / "lint.txt");
}

}  // namespace
}  // namespace tevrano::convert
