// The video encoder, checked through ffprobe and ffmpeg: what a player finds in the file
// (codec, colour tags, frame times, key frames, chapters, the index at the front), the held
// frames against the pictures that went in, and what happens to the file on the way: a stop,
// a full disk and bad input keep the old video byte for byte.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "../support/TestFolders.h"
#include "Pictures.h"
#include "VideoCheck.h"
#include "support/FileSystem.h"
#include "video/VideoEncoder.h"

namespace tevrano::test {
namespace {

using video::VideoChapter;
using video::VideoEncoder;
using video::VideoError;
using video::VideoFormat;
using video::VideoFrameTiming;
using video::VideoPicture;
using video::VideoSettings;

// A multiple of 31, so that a frame lasts exactly 31000 / 31 = 1000 ticks and sums of frame times
// carry no rounding.
constexpr int kTicks = 31000;        // per second
constexpr int kFrame = kTicks / 31;  // one frame at 31 per second
constexpr int kHold = 3 * kTicks;    // a slide held for three seconds
constexpr int kMovingFrames = 6;     // per slide, before its hold
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A picture together with the timing it is encoded with. The tests keep the list they fed to the
// encoder and compare the decoded file with it, index by index.
struct ShownFrame {
    QImage image;
    VideoFrameTiming timing;
};

// A small slideshow: each slide wiped in over the last in kMovingFrames frames at 31 per
// second, then held as one key frame of three seconds.
std::vector<ShownFrame> Slideshow(int slides) {
    std::vector<ShownFrame> frames;
    QImage last(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    // The first slide has no predecessor, so it is wiped in over plain dark grey.
    last.fill(QColor(0x33, 0x33, 0x33));
    std::int64_t at = 0;
    for (int s = 1; s <= slides; ++s) {
        const QImage slide = SlidePicture(s, kWidth, kHeight);
        for (int k = 0; k < kMovingFrames; ++k) {
            // The shares run from 1/7 to 6/7 and never reach 1: at 320 pixels the first moving
            // frame shows 45 columns of the new slide and the sixth 274. The complete slide
            // appears first in the hold, so no moving frame equals it.
            frames.push_back(
                {Wipe(last, slide, double(k + 1) / (kMovingFrames + 1)), {at, kFrame, false}});
            // Each frame starts where the last one ended, without gaps. The first slide moves from
            // 0 to 6000 and is held until 99000, where the second one starts.
            at += kFrame;
        }
        // The hold is the seventh frame of its slide, so counting slides from 0 it sits at index s
        // * 7 + 6. The tests below rely on that layout.
        frames.push_back({slide, {at, kHold, true}});
        at += kHold;
        last = slide;
    }
    return frames;
}

// One chapter per slide of Slideshow(): its wipe and its hold.
std::vector<VideoChapter> Chapters(const std::vector<std::string>& titles) {
    std::vector<VideoChapter> chapters;
    for (std::size_t s = 0; s < titles.size(); ++s) {
        // A slide takes 6 * 1000 + 93000 = 99000 ticks, so the second chapter runs from 99000 to
        // 198000. This must follow any change to the timing in Slideshow().
        const std::int64_t start = s * (kMovingFrames * kFrame + kHold);
        chapters.push_back({titles[s], start, start + kMovingFrames * kFrame + kHold});
    }
    return chapters;
}

std::string Encode(const std::string& path, VideoFormat format,
                   const std::vector<ShownFrame>& frames,
                   const std::vector<VideoChapter>& chapters) {
    VideoSettings settings;
    settings.path = path;
    settings.format = format;
    // The size comes from the first frame, so the list must not be empty.
    settings.width = frames.front().image.width();
    settings.height = frames.front().image.height();
    settings.ticksPerSecond = kTicks;
    settings.chapters = chapters;
    VideoEncoder encoder(settings);
    for (const ShownFrame& frame : frames)
        encoder.Add(frame.image, frame.timing);
    // Without this call the target would not be replaced: an encoder destroyed before it leaves
    // the old file in place, as a test below checks.
    encoder.Finish();
    return path;
}

// What differs between the two formats; the parameterised tests run once for each entry.
struct FormatCase {
    VideoFormat format;
    const char* extension;
    const char* container;  // as ffprobe names it
    const char* codec;
    // A WebM time can be off by half a millisecond, and a duration, being the difference of two
    // times, by a whole one. The 1.5 ms leaves room for that and is still far below the 32 ms of a
    // moving frame.
    double timeTolerance;  // of a frame, in seconds: MP4 keeps the ticks, WebM milliseconds
};

const FormatCase kFormats[] = {
    {VideoFormat::Mp4H264, "mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", 1e-4},
    {VideoFormat::WebmVp9, "webm", "matroska,webm", "vp9", 1.5e-3},
};

// GoogleTest finds this by argument-dependent lookup and prints the extension in its messages,
// instead of the bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.extension;
}

class VideoFormats : public ::testing::TestWithParam<FormatCase> {};

// The extension becomes the end of the test's name, as in Both/VideoFormats.<test>/mp4. GoogleTest
// accepts only letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Both, VideoFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.extension); });

// One title for each of three slides. The second has characters outside ASCII as well as & and
// angle brackets, which must come back unchanged and not escaped or cut.
const std::vector<std::string> kTitles = {"Welcome", "Überblick — 概要 & <more>", "Slide 3"};

TEST_P(VideoFormats, APlayerFindsEveryFrameAtItsTimeTheHeldFramesAsKeysAndTheChapters) {
    const FormatCase& c = GetParam();
    TempDir dir;
    const auto frames = Slideshow(3);
    const std::string path =
        Encode(dir / (std::string("show.") + c.extension), c.format, frames, Chapters(kTitles));
    const ProbedVideo video = Probe(path);

    EXPECT_EQ(video.container, c.container);
    EXPECT_EQ(video.codec, c.codec);
    EXPECT_EQ(video.pixelFormat, "yuv420p");
    // The name ffprobe gives to the limited range, in which 8-bit luma runs from 16 to 235.
    EXPECT_EQ(video.colorRange, "tv");
    EXPECT_EQ(video.colorSpace, "bt709");
    EXPECT_EQ(video.colorPrimaries, "bt709");
    EXPECT_EQ(video.colorTransfer, "bt709");
    EXPECT_EQ(video.width, kWidth);
    EXPECT_EQ(video.height, kHeight);

    // One frame per frame that went in, a hold being one: 3 x (6 + 1).
    EXPECT_EQ(video.decodedFrames, 21);
    // Stops the test on a mismatch, since the loop indexes the packets by the frames that went in.
    // Probe() has sorted them by time, so equal indexes mean the same frame even if the codec
    // stores them in another order.
    ASSERT_EQ(video.packets.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_NEAR(video.packets[i].pts, double(frames[i].timing.start) / kTicks, c.timeTolerance);
        EXPECT_NEAR(video.packets[i].duration, double(frames[i].timing.duration) / kTicks,
                    c.timeTolerance);
        // Checked in one direction only: the encoder may make further key frames of its own, and
        // the first frame of a stream has to be one although its timing does not ask for it.
        if (frames[i].timing.key) {
            EXPECT_TRUE(video.packets[i].key);
        }
    }
    // The chapters and the whole are kept in milliseconds by both containers.
    const double seconds = 18.0 / 31 + 3 * 3.0;
    // 18 moving frames at 31 per second and three holds of three seconds: about 9.581 s.
    EXPECT_NEAR(video.duration, seconds, 1e-3);

    ASSERT_EQ(video.chapters.size(), 3u);
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE("chapter " + std::to_string(s));
        EXPECT_EQ(video.chapters[s].title, kTitles[s]);
        // The times of Chapters() in seconds: the second chapter starts at 6/31 + 3, about 3.194
        // s.
        const double start = s * (6.0 / 31 + 3.0);
        EXPECT_NEAR(video.chapters[s].start, start, 1e-3);
        EXPECT_NEAR(video.chapters[s].end, start + 6.0 / 31 + 3.0, 1e-3);
    }

    if (c.format == VideoFormat::Mp4H264) {
        // The index before the frames, so that a browser plays the video while it loads.
        const auto boxes = TopLevelBoxes(path);
        const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        // Both must be found before they are compared: with mdat missing, its iterator would be
        // the end and any moov would count as lying before it.
        ASSERT_NE(moov, boxes.end());
        ASSERT_NE(mdat, boxes.end());
        EXPECT_LT(moov, mdat);
    }
}

TEST_P(VideoFormats, TheHeldFramesAreTheSlidesInTheirColoursAndAMovingFrameIsItsPicture) {
    const FormatCase& c = GetParam();
    TempDir dir;
    const auto frames = Slideshow(3);
    const std::string path =
        Encode(dir / (std::string("show.") + c.extension), c.format, frames, {});
    // Flat parts of every slide: its background, the yellow bar, the blue disc.
    const QRect flat[] = {QRect(250, 45, 60, 40), QRect(200, 5, 100, 25), QRect(230, 170, 20, 20)};
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE("slide " + std::to_string(s + 1));
        // Indexes 6, 13 and 20, the last frame of each slide.
        const ShownFrame& held = frames[s * 7 + 6];
        const QImage decoded =
            DecodedFrame(path, double(held.timing.start) / kTicks, kWidth, kHeight);
        ASSERT_FALSE(decoded.isNull());
        // 35 dB is a root mean square error of about 4.5 of the 255 luma levels. Psnr() looks at
        // luma alone, so the colours need the check of their own that follows.
        EXPECT_GT(Psnr(decoded, held.image), 35.0);
        // The colours themselves: a wrong matrix, range or order of the channels shifts them
        // by far more than this.
        for (const QRect& area : flat) {
            // The mean over an area evens out the coding noise of single pixels, so a difference
            // of three levels can be held against each channel.
            const auto got = MeanColour(decoded, area);
            const auto want = MeanColour(held.image, area);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(got[channel], want[channel], 3.0) << "channel " << channel;
        }
    }
    // The fourth moving frame of the second slide, with 4/7 of it revealed: 182 of 320 columns.
    const ShownFrame& moving = frames[7 + 3];
    const QImage decoded =
        DecodedFrame(path, double(moving.timing.start) / kTicks, kWidth, kHeight);
    // No check for a null image is needed here, as Psnr() gives 0 for one and the comparison
    // fails.
    EXPECT_GT(Psnr(decoded, moving.image), 30.0);
    // The frame before differs by one step of the wipe: the comparison sees it.
    EXPECT_LT(Psnr(decoded, frames[7 + 2].image), Psnr(decoded, moving.image) - 3);
}

// With 4:2:0 one colour sample covers two by two pixels, so the coded sides are even: 101 x 75
// becomes 102 x 76. The settings and the frame keep the odd size, and the encoder does the
// padding.
TEST(VideoEncoder, OddSidesArePaddedToEvenOnesAndThePictureKept) {
    TempDir dir;
    const QImage slide = SlidePicture(2, 101, 75);
    VideoSettings settings{dir / "odd.mp4", VideoFormat::Mp4H264, 101, 75, kTicks, {}};
    VideoEncoder encoder(settings);
    encoder.Add(slide, {0, kHold, true});
    encoder.Finish();
    const ProbedVideo video = Probe(settings.path);
    EXPECT_EQ(video.width, 102);
    EXPECT_EQ(video.height, 76);
    // The padded size must be given: DecodedFrame() returns a null image when the number of
    // decoded bytes does not match it.
    const QImage decoded = DecodedFrame(settings.path, 0, 102, 76);
    ASSERT_FALSE(decoded.isNull());
    // The slide is cut out from the top left corner, so the added column and row must lie at the
    // right and at the bottom.
    EXPECT_GT(Psnr(decoded.copy(0, 0, 101, 75), slide), 30.0);
}

// Frames come in QImage's formats as the caller has them: 32-bit ones are read as they are (the
// channels in two orders), others converted first. Each gives the slide in its colours.
TEST(VideoEncoder, EveryFormatOfPictureGivesTheSlideInItsColours) {
    // Dropping the alpha channel first gives all the formats the same opaque source, which is also
    // what the decoded colours are compared with.
    const QImage slide = SlidePicture(2, 101, 75).convertToFormat(QImage::Format_RGB32);
    // A piece of the red background and one of the yellow bar. Both have red and blue far apart:
    // with the two swapped, the background's 200, 60, 40 would read 40, 60, 200, well beyond the
    // tolerance.
    const QRect flat[] = {QRect(80, 20, 15, 10), QRect(60, 2, 30, 6)};
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBX8888,
          QImage::Format_RGBA8888, QImage::Format_RGB888, QImage::Format_BGR888}) {
        SCOPED_TRACE("QImage format " + std::to_string(static_cast<int>(format)));
        TempDir dir;
        VideoSettings settings{dir / "formats.mp4", VideoFormat::Mp4H264, 101, 75, kTicks, {}};
        VideoEncoder encoder(settings);
        // At 24 bits a row of 101 pixels has 303 bytes, which QImage pads to 304. The odd width
        // thus also covers rows whose length in memory is not width times pixel size.
        const QImage picture = slide.convertToFormat(format);
        encoder.Add(picture, {0, kHold, true});
        encoder.Finish();
        const QImage decoded = DecodedFrame(settings.path, 0, 102, 76);
        ASSERT_FALSE(decoded.isNull());
        for (const QRect& area : flat) {
            const auto got = MeanColour(decoded, area);
            const auto want = MeanColour(slide, area);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(got[channel], want[channel], 3.0) << "channel " << channel;
        }
    }
}

TEST(VideoEncoder, AStopBeforeTheEndKeepsTheOldVideoByteForByteAndLeavesNothingElse) {
    TempDir dir;
    const std::string path = dir / "talk.mp4";
    const std::string old = "an earlier video\n" + std::string(5000, 'x');
    Write(path, old);
    {
        // The encoder lives in a block of its own and is never finished. Its destructor has to
        // drop the unfinished video, and the checks after the block see the folder once that is
        // done.
        VideoEncoder encoder(
            {path, VideoFormat::Mp4H264, kWidth, kHeight, kTicks, Chapters({"One", "Two"})});
        const auto frames = Slideshow(2);
        for (const ShownFrame& frame : frames)
            encoder.Add(frame.image, frame.timing);
        EXPECT_GT(encoder.BytesWritten(), 0);
        // The new video grows in a second file in the target's folder, which is why the old one is
        // still whole while frames are being added.
        EXPECT_EQ(Names(dir.path()).size(), 2u);  // the old video and the one being written
    }
    EXPECT_EQ(Read(path), old);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"talk.mp4"});
}

TEST(VideoEncoder, AFullDiskKeepsTheOldVideoByteForByteAndSaysWhichFileAndWhy) {
    TempDir dir;
    const std::string folder = dir / "small";
    SmallFileSystem small(folder, "256k");
    // A reason is set when the small file system cannot be had on this machine; the test is then
    // skipped and does not count as failed.
    if (!small.skipReason.empty())
        GTEST_SKIP() << small.skipReason;
    const std::string path = folder + "/talk.webm";
    const std::string old(40000, 'v');
    Write(path, old);
    std::string message;
    // The encoder is declared inside the try block, so it is destroyed before the handler runs and
    // the folder is listed after its clean-up. The error may come from adding a frame or from
    // finishing.
    try {
        VideoEncoder encoder({path, VideoFormat::WebmVp9, kWidth, kHeight, kTicks, {}});
        // Noise is as large as frames come: 256 KiB fill up within a few of them.
        for (int i = 0; i < 200; ++i)
            encoder.Add(NoisePicture(kWidth, kHeight, i), {i * kFrame, kFrame, i % 10 == 0});
        encoder.Finish();
    } catch (const support::FileSystemError& e) {
        // A full disk is reported as a file system error, not as a VideoError. The message stays
        // empty if nothing is thrown, which fails the comparison below.
        message = e.what();
    }
    // The path named is the target the caller asked for, not the file being written beside it,
    // followed by the system's text for ENOSPC.
    EXPECT_EQ(message, "Cannot write '" + path + "': No space left on device");
    EXPECT_EQ(Read(path), old);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"talk.webm"});
}

TEST(VideoEncoder, BadSizesTimesAndFramesAreRefusedWithTheirReasonAndTheTargetKept) {
    TempDir dir;
    const std::string path = dir / "kept.mp4";
    Write(path, "old");
    const QImage slide = SlidePicture(1, 64, 48);
    // One misuse of the encoder and the exact message it must give. Each run builds its own
    // encoder on the same target and destroys it before returning, whether it throws or not.
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* message;
    };
    const auto encoder = [&](int w, int h) {
        return std::make_unique<VideoEncoder>(
            VideoSettings{path, VideoFormat::Mp4H264, w, h, kTicks, {}});
    };
    // The encoder must be told the number of parts when it is made; SplitAt() then gives the
    // starts of all but the first, so one start for two parts and two for three.
    const auto inParts = [&](int parts) {
        VideoSettings settings{path, VideoFormat::Mp4H264, 64, 48, kTicks, {}};
        settings.threads = 1;
        settings.parts = parts;
        return std::make_unique<VideoEncoder>(settings);
    };
    const Case cases[] = {
        {"a stage of 0 x 0", [&] { encoder(0, 0); },
         "A video of 0 x 0 pixels cannot be made: each side must be 1 to 4096 pixels"},
        {"a stage of 100000 x 100000", [&] { encoder(100000, 100000); },
         "A video of 100000 x 100000 pixels cannot be made: each side must be 1 to 4096 pixels"},
        {"a frame of another size",
         [&] {
             encoder(64, 48)->Add(SlidePicture(1, 48, 64), {0, kFrame, false});
         },
         "A frame of 48 x 64 pixels in a video of 64 x 48"},
        {"a frame that starts before the last one ends",
         [&] {
             auto e = encoder(64, 48);
             // This frame ends at 2000, so the next one at 1000 overlaps it. Its own duration is
             // valid, so the start alone is what gets refused.
             e->Add(slide, {0, 2 * kFrame, false});
             e->Add(slide, {kFrame, kFrame, false});
         },
         "Frame times out of order: a frame at 1000 lasting 1000 after one ending at 2000"},
        {"a frame without a duration",
         [&] {
             // Before any frame the last end counts as 0, so the start is in order here and the
             // zero duration is the reason.
             encoder(64, 48)->Add(slide, {0, 0, false});
         },
         "Frame times out of order: a frame at 0 lasting 0 after one ending at 0"},
        {"a video without frames", [&] { encoder(64, 48)->Finish(); },
         "A video needs at least one frame"},
        {"chapters that overlap",
         [&] {
             // The chapters are checked in the constructor already, before a frame is added. The
             // first ends at 2000 and the second starts at 1000.
             VideoEncoder({path,
                           VideoFormat::Mp4H264,
                           64,
                           48,
                           kTicks,
                           {{"One", 0, 2000}, {"Two", 1000, 3000}}});
         },
         "Chapters out of order: \"Two\" from 1000 to 3000"},
        {"chapters that overlap, given once the encoder is open",
         [&] {
             // The same check and message as in the constructor, for chapters that become known
             // later.
             encoder(64, 48)->SetTimeline({{"One", 0, 2000}, {"Two", 1000, 3000}}, {});
         },
         "Chapters out of order: \"Two\" from 1000 to 3000"},
        {"chapters given after the first frame",
         [&] {
             auto e = encoder(64, 48);
             e->Add(slide, {0, kFrame, true});
             e->SetTimeline({{"One", 0, kFrame}}, {});
         },
         "A video's chapters and captions come before its first frame"},
        {"a video of one part split", [&] { encoder(64, 48)->SplitAt({kFrame}); },
         "A video of 1 parts cannot be split 1 times"},
        {"parts that start out of order",
         [&] {
             // Three parts take two starts, so the count is right; the second start, 1000, lies
             // before the first, 2000, and is the one named.
             inParts(3)->SplitAt({2 * kFrame, kFrame});
         },
         "A video's parts start in order after its first frame, not at 1000"},
        {"a video split after its first frame",
         [&] {
             auto e = inParts(2);
             e->Add(slide, {0, kFrame, true});
             e->SplitAt({2 * kFrame});
         },
         "A video is split before its first frame"},
        {"a frame of the first part that ends past the second's start",
         [&] {
             auto e = inParts(2);
             e->SplitAt({kFrame});
             // The frame starts inside the first part, but its end at 2000 passes 1000, where the
             // second part begins. A frame has to lie wholly within one part.
             e->Add(slide, {0, 2 * kFrame, true});
         },
         "A frame at 0 lasting 2000 ends past the start of the second part, at 1000"},
        {"a frame of a part that is not there",
         [&] {
             auto e = inParts(2);
             e->SplitAt({kFrame});
             // Parts are counted from 0 in the call and from 1 in the message, so index 2 is
             // reported as part 3. The empty picture does not matter, as the part is what gets
             // refused.
             e->AddToPart(2, VideoPicture(), {kFrame, kFrame, true});
         },
         "A frame added to part 3 of a video of 2 parts"},
        {"a frame of a part before its start",
         [&] {
             auto e = inParts(3);
             e->SplitAt({2 * kFrame, 4 * kFrame});
             video::VideoPictureMaker maker(64, 48);
             // Index 2 is the last part, which starts at 4000 and has no later neighbour, so the
             // message gives no upper bound.
             e->AddToPart(2, maker.Make(slide), {kFrame, kFrame, true});
         },
         "A frame at 1000 lasting 1000 added to part 3, from 4000"},
        {"a frame of a part past the next one's start",
         [&] {
             auto e = inParts(3);
             e->SplitAt({2 * kFrame, 4 * kFrame});
             video::VideoPictureMaker maker(64, 48);
             // The middle part spans 2000 to 4000. The frame starts inside it but ends at 3000 +
             // 2000 = 5000.
             e->AddToPart(1, maker.Make(slide), {3 * kFrame, 2 * kFrame, true});
         },
         "A frame at 3000 lasting 2000 added to part 2, from 2000 to 4000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        try {
            // Whatever the run throws passes through its encoder's destructor first, so a leftover
            // working file would show in the folder's listing below.
            c.run();
        } catch (const VideoError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
        // The target must survive every case, which also means that each case starts from the same
        // folder.
        EXPECT_EQ(Read(path), "old");
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"kept.mp4"});
    }
}

// A video in three parts, the later two added on threads of their own while the first is: one
// video to a player, every frame at its time, the held frames and each part's first frame
// keys, the held frames the slides.
TEST(VideoEncoder, PartsAddedOnThreadsOfTheirOwnPlayAsOneVideo) {
    TempDir dir;
    const auto frames = Slideshow(3);  // 7 frames a slide, the last one held
    VideoSettings settings{dir / "parts.mp4", VideoFormat::Mp4H264, kWidth, kHeight, kTicks,
                           Chapters(kTitles)};
    settings.threads = 2;
    settings.parts = 3;
    VideoEncoder encoder(settings);
    // The two starts below fit exactly three parts, and the threads add to the parts 1 and 2, so
    // another number would make the rest meaningless.
    ASSERT_EQ(encoder.Parts(), 3);
    // Ticks 99000 and 198000, where the second and third slides begin. This has to come before any
    // thread adds a frame, as a split after the first frame is refused.
    encoder.SplitAt({frames[7].timing.start, frames[14].timing.start});
    // Adds the seven frames of one part; part 1 takes the indexes 7 to 13. The threads share the
    // encoder and read the same list of frames, but each part is fed by one thread, in order of
    // time.
    const auto add = [&](int part) {
        // One maker for each call, so the threads share none.
        video::VideoPictureMaker maker(kWidth, kHeight);
        for (std::size_t i = 7 * static_cast<std::size_t>(part); i < 7 * (part + 1u); ++i) {
            if (part == 0)
                encoder.Add(maker.Make(frames[i].image), frames[i].timing);
            else
                encoder.AddToPart(part, maker.Make(frames[i].image), frames[i].timing);
        }
    };
    std::thread second(add, 1);
    std::thread third(add, 2);
    add(0);
    // Both threads must be done before Finish(), which closes the video: a part still being filled
    // would lose frames. Joining also has to come before the thread objects are destroyed, or the
    // program is terminated.
    second.join();
    third.join();
    encoder.Finish();

    const ProbedVideo video = Probe(settings.path);
    EXPECT_EQ(video.decodedFrames, 21);
    ASSERT_EQ(video.packets.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_NEAR(video.packets[i].pts, double(frames[i].timing.start) / kTicks, 1e-4);
        EXPECT_NEAR(video.packets[i].duration, double(frames[i].timing.duration) / kTicks, 1e-4);
        // Frames 7 and 14 are moving ones and were not marked as keys. They must be keys all the
        // same, since a part encoded on its own cannot refer to pictures of the part before.
        if (frames[i].timing.key || i == 7 || i == 14) {
            EXPECT_TRUE(video.packets[i].key);
        }
    }
    ASSERT_EQ(video.chapters.size(), 3u);
    EXPECT_EQ(video.chapters[2].title, kTitles[2]);
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE("slide " + std::to_string(s + 1));
        const ShownFrame& held = frames[s * 7 + 6];
        const QImage decoded =
            DecodedFrame(settings.path, double(held.timing.start) / kTicks, kWidth, kHeight);
        ASSERT_FALSE(decoded.isNull());
        EXPECT_GT(Psnr(decoded, held.image), 35.0);
        // The first frame of each slide is where the parts meet. It shows 6/7 of the previous
        // slide, or of the grey ground, so a picture taken from the wrong side of the seam would
        // not match.
        const ShownFrame& first = frames[s * 7];
        EXPECT_GT(
            Psnr(DecodedFrame(settings.path, double(first.timing.start) / kTicks, kWidth, kHeight),
                 first.image),
            30.0);
    }
}

TEST(VideoEncoder, TheFormatComesFromTheExtensionInAnyCase) {
    using video::VideoFormatForPath;
    EXPECT_EQ(VideoFormatForPath("/a/talk.mp4"), VideoFormat::Mp4H264);
    EXPECT_EQ(VideoFormatForPath("talk.MP4"), VideoFormat::Mp4H264);
    // The dot in the folder's name is not taken for the start of the extension.
    EXPECT_EQ(VideoFormatForPath("/a.b/talk.WebM"), VideoFormat::WebmVp9);
    // Only what follows the last dot of the file name counts: talk.mp4.txt is a txt file, and
    // /a.mp4/talk has no extension. An unknown or missing one gives an empty result, not an error.
    for (const char* other : {"talk.mkv", "talk", "/a.mp4/talk", "talk.mp4.txt", "talk.avi"})
        EXPECT_EQ(VideoFormatForPath(other), std::nullopt) << other;
}

}  // namespace
}  // namespace tevrano::test
