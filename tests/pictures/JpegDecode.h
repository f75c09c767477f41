// Decodes a JPEG file into RGB pixels, for looking at exported pictures.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tevrano::test {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    std::array<int, 3> At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Empty image (width 0) when the file is not a readable JPEG.
RgbImage DecodeJpeg(const std::string& path);

// True when every channel lies within `tolerance` of the expected colour.
bool Near(const std::array<int, 3>& actual, const std::array<int, 3>& expected, int tolerance = 24);

}  // namespace tevrano::test
