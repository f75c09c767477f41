/*
 * Turns frame heights into names and back, both from the one table kVideoHeights, and fits a
 * slide's width to a height.
 */
#include "video/VideoSize.h"

#include <algorithm>
#include <cmath>

namespace tevrano::video {

std::optional<int> VideoHeightNamed(std::string_view name) {
    for (int height : kVideoHeights) {
        // Compares whole generated names, so "1080" or "1080P" finds nothing.
        if (name == VideoSizeName(height))
            return height;
    }
    return std::nullopt;
}

std::string VideoSizeName(int height) {
    return std::to_string(height) + "p";
}

std::string VideoSizeNames() {
    std::string names;
    for (std::size_t i = 0; i < kVideoHeights.size(); ++i) {
        if (i > 0)
            names += i + 1 == kVideoHeights.size() ? " or " : ", ";
        names += VideoSizeName(kVideoHeights[i]);
    }
    return names;
}

QSize FrameSizeFor(int height, double slideWidth, double slideHeight) {
    const double width = height * slideWidth / slideHeight;
    // Rounds half the width, then doubles it: 1366 x 768 at 720 gives 1280.625, halved 640.3, so
    // 1280, not 1281.
    const auto even = static_cast<int>(std::lround(width / 2)) * 2;
    return QSize(std::max(2, even), height);
}

}  // namespace tevrano::video
