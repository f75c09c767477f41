// PDF pages drawn as pictures of exactly the size asked for, each page at its own proportions
// on the stage colour.
#include "pictures/PageRenderer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "../convert/TestUtil.h"
#include "pictures/PictureError.h"
#include "pictures/PictureFit.h"

namespace tevrano::pictures {
namespace {

using test::TempDir;
using test::WriteFile;

std::array<int, 3> At(const RgbPicture& picture, int x, int y) {
    // Rows lie stride() bytes apart and pixels three bytes; x and y are not checked against the
    // picture.
    const unsigned char* p = picture.pixels.data() + y * picture.stride() + x * 3;
    return {p[0], p[1], p[2]};
}

constexpr std::array<int, 3> kStage = {0x33, 0x33, 0x33};
constexpr std::array<int, 3> kBlue = {0, 0, 255};

// A page is as large as its crop box shows it, turned by its rotation, and is drawn so.
TEST(PageRenderer, APageIsSizedAndDrawnAsItsCropBoxAndRotationShowIt) {
    TempDir dir;
    // Fills 1000 x 500 from the origin, which covers each of the three pages, so a pixel of
    // another colour inside the fitted rectangle means the page was misplaced or wrongly scaled.
    const std::string blue = "0 0 1 rg 0 0 1000 500 re f";
    WriteFile(dir / "pages.pdf", test::MakePdf({{1000, 500, blue},
                                                {1000, 500, blue, "/Rotate 90"},
                                                {1000, 500, blue, "/CropBox [0 0 250 500]"}}));
    const PageRenderer pages(dir / "pages.pdf");
    ASSERT_EQ(pages.PageCount(), 3);
    const struct {
        int page;
        // Pages count from 1. The rotation swaps the sides of page 2, and the crop box cuts page 3
        // to a quarter of its width.
        double width, height;
    } sizes[] = {{1, 1000, 500}, {2, 500, 1000}, {3, 250, 500}};
    for (const auto& c : sizes) {
        double width = 0;
        double height = 0;
        pages.PageSize(c.page, width, height);
        EXPECT_DOUBLE_EQ(width, c.width) << c.page;
        EXPECT_DOUBLE_EQ(height, c.height) << c.page;
    }
    // Each into 720 x 540 pixels: the slide where FitRectangle puts it, the stage around it.
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.page);
        const RgbPicture picture = pages.Render(c.page, 720, 540);
        ASSERT_EQ(picture.width, 720);
        ASSERT_EQ(picture.height, 540);
        ASSERT_EQ(picture.pixels.size(), 720u * 540u * 3u);
        // Page 1 scales by 0.72 to 720 x 360 at y = 90. Pages 2 and 3 scale by 0.54 and 1.08, and
        // both end up 270 x 540 at x = 225.
        const PixelRect fit = FitRectangle(c.width, c.height, 720, 540);
        EXPECT_EQ(At(picture, fit.x + fit.width / 2, fit.y + fit.height / 2), kBlue);
        // The corners are probed two pixels inside the edge, since colours are compared exactly
        // and an edge pixel could be a blend.
        EXPECT_EQ(At(picture, fit.x + 2, fit.y + 2), kBlue);
        EXPECT_EQ(At(picture, fit.x + fit.width - 3, fit.y + fit.height - 3), kBlue);
        // Bars exist on one axis only: pages 2 and 3 are probed at x = 223 and 496, page 1 at y =
        // 88 and 451.
        if (fit.x > 0) {
            EXPECT_EQ(At(picture, fit.x - 2, 270), kStage);
            EXPECT_EQ(At(picture, fit.x + fit.width + 1, 270), kStage);
        }
        if (fit.y > 0) {
            EXPECT_EQ(At(picture, 360, fit.y - 2), kStage);
            EXPECT_EQ(At(picture, 360, fit.y + fit.height + 1), kStage);
        }
    }
}

TEST(PageRenderer, WhatCannotBeReadOrDrawnIsAPictureErrorThatSaysWhich) {
    TempDir dir;
    WriteFile(dir / "garbage.pdf", "not a pdf");
    for (const char* name : {"missing.pdf", "garbage.pdf"}) {
        try {
            // The constructor itself has to throw, with the same message for an absent file as for
            // one that is no PDF.
            const PageRenderer pages(dir / name);
            ADD_FAILURE() << name << " was read";
        } catch (const PictureError& e) {
            EXPECT_STREQ(e.what(), "the PDF that LibreOffice wrote cannot be read") << name;
        }
    }
    WriteFile(dir / "two.pdf", test::MakePdf({{720, 540, ""}, {720, 540, ""}}));
    const PageRenderer pages(dir / "two.pdf");
    // The numbers just outside a file of two pages. Opening it succeeds, so the error has to come
    // from Render.
    for (int page : {0, 3}) {
        try {
            (void)pages.Render(page, 72, 54);
            ADD_FAILURE() << "page " << page << " was drawn";
        } catch (const PictureError& e) {
            // One side is a std::string, so this compares text; two plain char pointers need
            // EXPECT_STREQ, as above.
            EXPECT_EQ(e.what(), "Slide.Export: slide " + std::to_string(page) + " cannot be read");
        }
    }
}

}  // namespace
}  // namespace tevrano::pictures
