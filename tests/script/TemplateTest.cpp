/*
 * Checks the slideshow script text that SlideshowTemplate() returns: that it equals the stored
 * file, forms a single script block in plain ASCII, and takes values in its two slots. The tests
 * share no state, and each asks for the text itself. Caseless counting and slot filling search a
 * lowered copy, while whole-line checks look at the text exactly as it stands.
 */
#include "script/SlideshowTemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 0x7f can have.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

size_t CountCaseless(std::string_view text, std::string_view what) {
    const std::string hay = Lower(text);
    const std::string needle = Lower(what);
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping matches count as well: "aa"
    // is found twice in "aaa".
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// Replaces the first caseless occurrence, as the conversion fills the slots.
std::string ReplaceFirst(std::string text, std::string_view slot, std::string_view value) {
    // Lowering keeps the length, so a position in the lowered copy is valid in the original. Text
    // without the slot comes back unchanged.
    const size_t at = Lower(text).find(Lower(slot));
    if (at != std::string::npos) {
        text.replace(at, slot.size(), value);
    }
    return text;
}

bool HasLine(std::string_view text, std::string_view line) {
    // The line must have a line end on both sides, so an indented line, a longer one or the very
    // first line of the text does not match.
    const std::string whole = "\n" + std::string(line) + "\n";
    return text.find(whole) != std::string_view::npos;
}

TEST(SlideshowTemplate, IsTheStoredFileByteForByte) {
    std::ifstream in(TEVRANO_SLIDESHOW_TEMPLATE_PATH, std::ios::binary);
    ASSERT_TRUE(in) << TEVRANO_SLIDESHOW_TEMPLATE_PATH;
    std::ostringstream stored;
    stored << in.rdbuf();
    EXPECT_EQ(tevrano::script::SlideshowTemplate(), stored.str());
}

TEST(SlideshowTemplate, OpensAndClosesAsTheInterpreterExpects) {
    const std::string_view text = tevrano::script::SlideshowTemplate();
    ASSERT_GT(text.size(), 1000u);
    EXPECT_EQ(text.substr(0, 3), "<?\n") << "the short opening tag alone on the first line";
    const std::string_view ending = "\n?>\n\n\n\n\n";
    // A shorter text would make the subtraction below wrap around and substr throw.
    ASSERT_GE(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending)
        << "the closing tag followed by four empty lines";
    // A "?>" anywhere else, even in a comment, would end the script early.
    EXPECT_EQ(CountCaseless(text, "?>"), 1u);
    EXPECT_EQ(text.find('\r'), std::string_view::npos) << "LF line ends only";
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return c == '\n' || (c >= 0x20 && c < 0x7f);
    })) << "plain ASCII text without tabs or control characters";
}

TEST(SlideshowTemplate, HoldsEachSlotOnceThePictureListFirst) {
    const std::string_view text = tevrano::script::SlideshowTemplate();
    EXPECT_EQ(CountCaseless(text, "$picpic"), 1u);
    EXPECT_EQ(CountCaseless(text, "$tlspeed"), 1u);
    // A missing "$tlspeed" would give npos and pass here, so the counts above are needed too.
    EXPECT_LT(Lower(text).find("$picpic"), Lower(text).find("$tlspeed"));
    EXPECT_TRUE(HasLine(text, "$picarray=array($picpic);"));
    EXPECT_TRUE(HasLine(text, "$tl=$tlspeed;"));
}

TEST(SlideshowTemplate, FillingBothSlotsLeavesNoSlotBehind) {
    std::string filled(tevrano::script::SlideshowTemplate());
    filled = ReplaceFirst(filled, "$picpic", "\"1.jpg\",\"2.jpg\",\"3.jpg\"");
    filled = ReplaceFirst(filled, "$tlspeed", "50");
    EXPECT_EQ(CountCaseless(filled, "$picpic"), 0u);
    EXPECT_EQ(CountCaseless(filled, "$tlspeed"), 0u);
    EXPECT_TRUE(HasLine(filled, "$picarray=array(\"1.jpg\",\"2.jpg\",\"3.jpg\");"));
    EXPECT_TRUE(HasLine(filled, "$tl=50;"));
}

}  // namespace
