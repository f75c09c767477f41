// The sizes a video is made in, named by the frame's height as video sites name them
// ("1080p"), and the frame of a slide of given proportions at one of them.
#pragma once

#include <QSize>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tevrano::video {

// The frame heights offered, smallest first, and the one used unless another is asked for.
inline constexpr std::array<int, 4> kVideoHeights{720, 1080, 1440, 2160};
inline constexpr int kDefaultVideoHeight = 1080;

// 1080 for "1080p"; none for anything but the name of one of kVideoHeights.
std::optional<int> VideoHeightNamed(std::string_view name);
// "1080p".
std::string VideoSizeName(int height);
// "720p, 1080p, 1440p or 2160p".
std::string VideoSizeNames();

// The frame for a slide of `slideWidth` x `slideHeight` (any unit, both > 0) at `height`
// pixels: the slide's proportions, the width rounded to an even number (16:9 at 1080 is
// 1920 x 1080, 4:3 1440 x 1080, 16:10 1728 x 1080), at least 2 pixels wide.
QSize FrameSizeFor(int height, double slideWidth, double slideHeight);

}  // namespace tevrano::video
