// Runs with HideEncoders loaded: a libavcodec without H.264 and VP9 encoders. Nothing is
// written and the error names the encoder that is missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/TestFolders.h"
#include "video/VideoEncoder.h"

namespace tevrano::test {
namespace {

using video::VideoFormat;

TEST(MissingEncoder, NothingIsWrittenAndTheErrorNamesTheEncoder) {
    // Any value of the variable passes, so this only rules out a plain run. There the real
    // encoders could be found and neither call below would throw.
    ASSERT_NE(std::getenv("LD_PRELOAD"), nullptr) << "runs under the encoder-hiding library";
    struct Case {
        VideoFormat format;
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {VideoFormat::Mp4H264, "old.mp4",
         "This system's FFmpeg has no H.264 encoder: libavcodec lacks libx264"},
        {VideoFormat::WebmVp9, "old.webm",
         "This system's FFmpeg has no VP9 encoder: libavcodec lacks libvpx-vp9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Write(dir / c.name, "the old video");
        // Both stay empty when nothing is thrown, so a call that succeeds fails the comparison
        // with the message.
        std::string required, opened;
        try {
            video::RequireVideoEncoder(c.format);
        } catch (const video::VideoError& e) {
            required = e.what();
        }
        // Opening the encoder has to fail with the same words as the check alone. The target
        // already exists here, so an open that truncated it before looking for the encoder would
        // show up in the file's contents.
        try {
            video::VideoEncoder encoder({dir / c.name, c.format, 64, 48, 31000, {}});
        } catch (const video::VideoError& e) {
            opened = e.what();
        }
        EXPECT_EQ(required, c.message);
        EXPECT_EQ(opened, c.message);
        EXPECT_EQ(Read(dir / c.name), "the old video");
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{c.name});
    }
}

}  // namespace
}  // namespace tevrano::test
