// What a slide is called in the video's chapters, from the title that the office gives.
#include "convert/SlideExport.h"

#include <gtest/gtest.h>

#include <string>

namespace tevrano::convert {
namespace {

TEST(SlideTitle, OneLineOfAtMostAHundredCharactersOrSlideN) {
    const std::string hundred(100, 'x');
    struct Case {
        std::string office;
        std::string title;
    };
    const Case cases[] = {
        {"Costs & gains", "Costs & gains"},
        {"  Two\n lines\tand  blanks \r\n", "Two lines and blanks"},
        {"", "Slide 7"},
        {" \n\t", "Slide 7"},
        {hundred, hundred},
        {hundred + "y", hundred + "\xE2\x80\xA6"},
        {std::string(99, 'x') + " y", std::string(99, 'x') + "\xE2\x80\xA6"},
        // Characters, not bytes: 100 two-byte letters are kept whole.
        {[] {
             std::string t;
             for (int i = 0; i < 101; ++i)
                 t += "\xC3\xA4";
             return t;
         }(),
         [] {
             std::string t;
             for (int i = 0; i < 100; ++i)
                 t += "\xC3\xA4";
             return t + "\xE2\x80\xA6";
         }()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SlideTitle(c.office, 7), c.title) << c.office;
}

}  // namespace
}  // namespace tevrano::convert
