/*
 * Scales a page by the tighter of its two ratios, rounds to whole pixels and centres the result.
 */
#include "pictures/PictureFit.h"

#include <algorithm>
#include <cmath>

namespace tevrano::pictures {

PixelRect FitRectangle(double pageWidth, double pageHeight, int width, int height) {
    // Both page sides must be above 0, since they are divisors here.
    const double scale = std::min(width / pageWidth, height / pageHeight);
    const int fitW = std::clamp(static_cast<int>(std::lround(pageWidth * scale)), 1, width);
    const int fitH = std::clamp(static_cast<int>(std::lround(pageHeight * scale)), 1, height);
    return {(width - fitW) / 2, (height - fitH) / 2, fitW, fitH};
}

}  // namespace tevrano::pictures
