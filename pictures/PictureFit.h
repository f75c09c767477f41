// Where a slide lands in its exported picture.
#pragma once

namespace tevrano::pictures {

// A rectangle of whole pixels inside a picture, from its top-left corner.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The colour of the movie's stage (0xRRGGBB), which fills a picture around a slide of other
// proportions than the picture's.
inline constexpr unsigned kStageColour = 0x333333;

// The part of a `width` x `height` picture that a page of `pageWidth` x `pageHeight` (any
// unit, both > 0) covers: the largest rectangle of the page's proportions that fits, centred
// (an odd pixel left over goes below or to the right).
//
// A page whose proportions match the picture's to within half a pixel covers the whole
// picture and is stretched onto it, so that pages sized in rounded units (a 28 x 21 cm page
// is 793.7 x 595.3 pt) still fill a 4:3 picture exactly. A picture of 720 x 540 pixels is
// filled by pages from 4:3 - 0.09 % to 4:3 + 0.09 %; Letter (11 x 8.5 in, 3 % narrower) and
// A4 (6 % wider) are not.
PixelRect FitRectangle(double pageWidth, double pageHeight, int width, int height);

}  // namespace tevrano::pictures
