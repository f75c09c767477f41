// Pictures written as baseline JPEG files, replacing a file only once the new one is complete.
#include "pictures/JpegWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../convert/TestUtil.h"
#include "JpegDecode.h"
#include "pictures/PictureError.h"

namespace tevrano::pictures {
namespace {

using test::ReadFile;
using test::TempDir;

// Pixels that chroma at half resolution would blur: 8 x 8 blocks of red and blue side by side.
TEST(Jpeg, ABaselinePictureOfTheSizeWithItsColoursAtFullResolution) {
    constexpr int kWidth = 16;
    constexpr int kHeight = 8;
    std::vector<unsigned char> px(kWidth * kHeight * 3, 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            px[(y * kWidth + x) * 3 + (x < 8 ? 0 : 2)] = 255;
    }
    TempDir dir;
    WriteJpeg(dir / "1.jpg", px.data(), kWidth, kHeight, kWidth * 3);
    const std::string jpeg = ReadFile(dir / "1.jpg");
    EXPECT_EQ(jpeg, EncodeJpeg(px.data(), kWidth, kHeight, kWidth * 3, kExportJpegQuality));
    const test::JpegFacts facts = test::InspectJpeg(jpeg);
    EXPECT_TRUE(facts.baseline);
    EXPECT_EQ(facts.width, kWidth);
    EXPECT_EQ(facts.height, kHeight);
    EXPECT_EQ(facts.components, 3);
    const test::RgbImage decoded = test::DecodeJpeg(dir / "1.jpg");
    ASSERT_EQ(decoded.width, kWidth);
    for (int y : {0, 4, 7}) {
        EXPECT_TRUE(test::Near(decoded.At(7, y), {255, 0, 0}, 16)) << y;
        EXPECT_TRUE(test::Near(decoded.At(8, y), {0, 0, 255}, 16)) << y;
    }
}

TEST(Jpeg, AFailedWriteLeavesNoPartialFileAndKeepsTheOldPicture) {
    TempDir dir;
    const std::vector<unsigned char> px(4 * 4 * 3, 128);
    EXPECT_THROW(WriteJpeg(dir / "missing/1.jpg", px.data(), 4, 4, 12), PictureError);
    WriteJpeg(dir / "1.jpg", px.data(), 4, 4, 12);
    EXPECT_TRUE(test::InspectJpeg(ReadFile(dir / "1.jpg")).baseline);
    // A picture that cannot be compressed (no pixels) leaves the earlier file as it was.
    const std::string before = ReadFile(dir / "1.jpg");
    EXPECT_THROW(WriteJpeg(dir / "1.jpg", px.data(), 0, 0, 0), PictureError);
    EXPECT_EQ(ReadFile(dir / "1.jpg"), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace tevrano::pictures
