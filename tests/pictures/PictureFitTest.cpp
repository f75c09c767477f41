// Where a slide lands in its picture: the part of the picture that a page of any proportions
// covers.
#include "pictures/PictureFit.h"

#include <gtest/gtest.h>

namespace tevrano::pictures {
namespace {

TEST(FitRectangle, KeepsTheSlideProportionsAndFillsOnlyWhenTheyMatchThePicture) {
    const struct {
        double pageW, pageH;
        int width, height;
        PixelRect fit;
    } cases[] = {
        {720, 540, 720, 540, {0, 0, 720, 540}},            // 10 x 7.5 in
        {793.7008, 595.2756, 720, 540, {0, 0, 720, 540}},  // 28 x 21 cm
        {794, 595, 720, 540, {0, 0, 720, 540}},            // the same, rounded
        {720, 539.6, 720, 540, {0, 0, 720, 540}},          // within half a pixel
        {720, 539.4, 720, 540, {0, 0, 720, 539}},          // just beyond it
        {960, 540, 720, 540, {0, 67, 720, 405}},           // 16:9
        {792, 612, 720, 540, {10, 0, 699, 540}},           // Letter
        {841.89, 595.28, 720, 540, {0, 15, 720, 509}},     // A4
        {1000, 500, 720, 540, {0, 90, 720, 360}},          // 2:1
        {540, 720, 720, 540, {157, 0, 405, 540}},          // portrait
        {100000, 1, 720, 540, {0, 269, 720, 1}},           // never less than a pixel
        {960, 540, 1280, 720, {0, 0, 1280, 720}},          // 16:9 into 16:9
        {720, 540, 1280, 720, {160, 0, 960, 720}},         // 4:3 into 16:9
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitRectangle(c.pageW, c.pageH, c.width, c.height), c.fit)
            << c.pageW << " x " << c.pageH << " into " << c.width << " x " << c.height;
    }
}

}  // namespace
}  // namespace tevrano::pictures
