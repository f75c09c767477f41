// The slides' titles as the office reads them, in every format it opens.
#include "OfficeTestSupport.h"

#include "office/OfficePool.h"
#include "office/Presentation.h"

namespace tevrano {
namespace {

using namespace officetest;

// The video's chapters: a slide's title is the text of its title placeholder as the office
// reads it; a slide without one is titled by its first line of text, one without text "Slide
// N". The outline of the office's PDF named a slide without a title placeholder by the slide's
// own name ("PowerPoint Presentation"), or "Slide N".
TEST_F(OfficeTest, SlidesAreTitledByTheirTitlesOrSlideN) {
    const std::string scriptDir = work / "php";
    fs::create_directories(scriptDir);
    struct Case {
        const char* deck;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"SampleShow.ppt", {"Title of the first slide", "This is the second slide"}},
        {"42474-1.ppt", {"Slide 1", "Slide 2"}},
        {"WithMaster.ppt", {"First page title", "2nd page subtitle"}},
        {"60003.ppt",
         {"СЪТРУДНИЧЕСТВО В ЮГОИЗТОЧНА ЕВРОПА", "Фондация Евро – Перспективи (ФЕП) е",
          "Основна цел на проекта:",
          "Методологичен подход & Инструменти Анализи – национални изследвания, идентифициране "
          "на “добри практи…",
          "ИНСТРУМЕНТИ & ФОНД ИНСТРУМЕНТИ – Разработване на финансови инструменти в подкрепа на "
          "иновативни прак…",
          "АГЕНЦИЯТА Създаване на Агенция за Иновации и Финансиране – концепция и приложението "
          "й, програми и ин…"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> titles;
        convert::ExportSlides(*office::OfficesOf({}), Copy(c.deck), scriptDir, 72, 54, {}, &titles);
        EXPECT_EQ(titles, c.titles) << c.deck;
    }
    office::SharedOffice().End();
}

// Titles as the slides show them, in the formats that LibreOffice writes: characters beyond
// the Basic Multilingual Plane (which the PDF's outline lost), markup characters, line
// breaks and right-to-left text as written, the symbol fonts' characters as what they show.
TEST_F(OfficeTest, TitlesReadThroughTheOfficeAreShownAsWrittenInEveryFormat) {
    const std::vector<std::string> slides = {
        TextFrame("title", "<text:p>\xF0\x9F\x98\x80 emoji</text:p>") +
            TextFrame("outline", "<text:p>Body of the first slide</text:p>", 6),
        // The title placeholder names the slide wherever it lies among the shapes.
        TextFrame("outline", "<text:p>Points</text:p>", 6) +
            TextFrame("title",
                      "<text:p>A &lt;&amp;--&gt; b<text:line-break/>"
                      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D</text:p><text:p>third</text:p>"),
        TextFrame(
            "", "<text:p> </text:p><text:p>First line of the body</text:p><text:p>second</text:p>"),
        "<draw:rect svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"5cm\" svg:height=\"5cm\"/>",
        TextFrame("title",
                  "<text:p>Area <text:span text:style-name=\"symbol\">\xEF\x81\xB0</text:span>r "
                  "<text:span text:style-name=\"wingdings\">\xEF\x83\xBC\xEF\x81\x9E</text:span>"
                  "<text:span text:style-name=\"webdings\">\xEF\x80\xA1</text:span></text:p>"),
        // An empty placeholder shows only its prompt.
        "<draw:frame presentation:style-name=\"pr\" draw:layer=\"layout\" "
        "presentation:class=\"title\" "
        "presentation:placeholder=\"true\" "
        "svg:x=\"2cm\" svg:y=\"1cm\" svg:width=\"20cm\" svg:height=\"3cm\"><draw:text-box/>"
        "</draw:frame>" +
            TextFrame("", "<text:p>Only a text box</text:p>", 6),
    };
    const std::vector<std::string> expected = {
        "\xF0\x9F\x98\x80 emoji",
        "A <&--> b \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D third",
        "First line of the body",
        "Slide 4",
        "Area \xCF\x80r \xE2\x9C\x93",  // π and the tick; Wingdings' 0x5E and Webdings go
        "Only a text box",
    };
    const std::string flat = work / "titles.fodp";
    Write(flat, FlatPresentation(slides));
    std::vector<std::string> decks = {flat};
    for (const char* format : {"odp", "pptx", "ppt"}) {
        const std::string deck = test::SavedByLibreOffice(
            flat, format, work / format, tmp / "convert-profile", work / "soffice.log");
        ASSERT_FALSE(deck.empty()) << Read(work / "soffice.log");
        decks.push_back(deck);
    }
    fs::remove_all(tmp / "convert-profile");
    const std::string scriptDir = work / "php";
    fs::create_directories(scriptDir);
    for (const std::string& deck : decks) {
        std::vector<std::string> titles;
        convert::ExportSlides(*office::OfficesOf({}), deck, scriptDir, 72, 54, {}, &titles);
        std::vector<std::string> wanted = expected;
        // LibreOffice writes into a .ppt only the placeholders of a layout that it knows, and
        // the second slide's title lies below another shape: it is a plain shape there.
        if (deck.substr(deck.size() - 4) == ".ppt")
            wanted[1] = "Points";
        EXPECT_EQ(titles, wanted) << deck;
    }
    office::SharedOffice().End();
}

}  // namespace
}  // namespace tevrano
