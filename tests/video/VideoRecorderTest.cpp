// A movie played into a video: small movies built with the movie library, recorded, and the
// video checked with ffprobe and ffmpeg: its frames at the movie's rate, a frame for steps
// that show nothing new, every halt one held key frame, the chapters, the poster's picture;
// movies that cannot be played, a movie that never halts and a stop keep the old video.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../support/TestFolders.h"
#include "Movies.h"
#include "VideoCheck.h"
#include "player/Player.h"
#include "support/FileSystem.h"
#include "video/VideoRecorder.h"

namespace tevrano::test {
namespace {

using video::RecordingSettings;
using video::RecordVideo;

std::string Save(const swf::Movie& movie, const std::string& path) {
    movie.saveFile(path, 9);
    return path;
}

std::array<double, 3> Colour(const swf::Color& c) {
    return {double(c.r), double(c.g), double(c.b)};
}

void ExpectColour(const QImage& image, const QRect& area, const swf::Color& want) {
    const auto got = MeanColour(image, area);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(got[channel], Colour(want)[channel], 4.0) << "channel " << channel;
}

TEST(VideoRecorder, StepsMoveAtTheMoviesRateAndEveryHaltIsOneHeldKeyFrame) {
    TempDir dir;
    RecordingSettings settings;
    settings.moviePath = Save(*SlidingShow(2), dir / "show.swf");
    settings.videoPath = dir / "show.mp4";
    settings.holdSeconds = 2.5;
    settings.slideTitles = {"One", "Two"};
    std::vector<std::int64_t> heard;
    const video::Recording r = RecordVideo(settings, [&](std::int64_t done, std::int64_t total) {
        heard.push_back(done * 100 + total);
    });

    // Steps 0 and 1 show the empty stage (one frame), 2 to 4 slide 1 coming in, 5 its halt,
    // 6 to 8 slide 2 coming in, 9 its halt: nine frames, eight steps of 1/31 s, two holds.
    EXPECT_EQ(r.steps, 10);
    EXPECT_EQ(r.frames, 9);
    EXPECT_EQ(r.width, kWidth);
    EXPECT_EQ(r.height, kHeight);
    EXPECT_EQ(r.background, QColor(0x33, 0x33, 0x33));
    const double hold = 2.5;
    EXPECT_DOUBLE_EQ(r.seconds, 8.0 / 31 + 2 * hold);
    ASSERT_EQ(r.slides.size(), 2u);
    EXPECT_EQ(r.slides[0].title, "One");
    EXPECT_DOUBLE_EQ(r.slides[0].start, 0);
    EXPECT_DOUBLE_EQ(r.slides[0].end, 5.0 / 31 + hold);
    EXPECT_EQ(r.slides[1].title, "Two");
    EXPECT_DOUBLE_EQ(r.slides[1].start, 5.0 / 31 + hold);
    EXPECT_DOUBLE_EQ(r.slides[1].end, 8.0 / 31 + 2 * hold);
    EXPECT_EQ(heard.size(), 9u);
    EXPECT_EQ(heard.back(), 909);
    // The poster's picture: slide 1 with the button.
    ASSERT_EQ(r.firstHold.size(), QSize(kWidth, kHeight));
    ExpectColour(r.firstHold, QRect(10, 10, 30, 20), kSlideColours[0]);
    ExpectColour(r.firstHold, QRect(53, 37, 6, 6), {255, 0, 0, 255});

    const ProbedVideo v = Probe(settings.videoPath);
    ASSERT_EQ(v.packets.size(), 9u);
    const double starts[] = {0,
                             2.0 / 31,
                             3.0 / 31,
                             4.0 / 31,
                             5.0 / 31,
                             5.0 / 31 + hold,
                             6.0 / 31 + hold,
                             7.0 / 31 + hold,
                             8.0 / 31 + hold};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_NEAR(v.packets[i].pts, starts[i], 1e-4);
        EXPECT_EQ(v.packets[i].key, i == 0 || i == 4 || i == 8);
    }
    EXPECT_NEAR(v.packets[4].duration, hold, 1e-4);
    EXPECT_NEAR(v.packets[0].duration, 2.0 / 31, 1e-4);
    ASSERT_EQ(v.chapters.size(), 2u);
    EXPECT_NEAR(v.chapters[1].start, 5.0 / 31 + hold, 1e-3);
    // The held frames are the slides, the first moving one the stage colour.
    for (int s = 0; s < 2; ++s) {
        const QImage held = DecodedFrame(settings.videoPath, starts[4 + 4 * s], kWidth, kHeight);
        ASSERT_FALSE(held.isNull());
        ExpectColour(held, QRect(10, 10, 30, 20), kSlideColours[s]);
    }
    ExpectColour(DecodedFrame(settings.videoPath, 0, kWidth, kHeight), QRect(40, 10, 20, 20),
                 {0x33, 0x33, 0x33, 255});
}

TEST(VideoRecorder, WithoutTitlesItPlaysToTheEndAndNamesTheSlidesByNumber) {
    TempDir dir;
    RecordingSettings settings{Save(*SlidingShow(3), dir / "show.swf"), dir / "show.webm", 1, {}};
    const video::Recording r = RecordVideo(settings);
    ASSERT_EQ(r.slides.size(), 3u);
    EXPECT_EQ(r.slides[2].title, "Slide 3");
    EXPECT_DOUBLE_EQ(r.seconds, 11.0 / 31 + 3);
    const ProbedVideo v = Probe(settings.videoPath);
    EXPECT_EQ(v.codec, "vp9");
    EXPECT_EQ(v.decodedFrames, 13);
    ASSERT_EQ(v.chapters.size(), 3u);
    EXPECT_EQ(v.chapters[2].title, "Slide 3");
}

// What lies in the folder: the old video, untouched, and the movie; nothing else.
void ExpectOldVideoOnly(const TempDir& dir, const std::string& old,
                        const std::vector<std::string>& others = {"show.swf"}) {
    EXPECT_EQ(Read(dir / "show.mp4"), old);
    std::vector<std::string> names = others;
    names.push_back("show.mp4");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Names(dir.path()), names);
}

TEST(VideoRecorder, MoviesThatCannotBePlayedAreRefusedWithTheirReasonAndTheOldVideoKept) {
    // The first half of a movie, random bytes and a picture under a movie's name.
    const std::vector<uint8_t> whole = SlidingShow(1)->bytes(-1);
    std::string random(4096, '\0');
    std::mt19937 generator(7);
    for (char& c : random)
        c = static_cast<char>(generator());
    QImage png(16, 16, QImage::Format_RGB32);
    png.fill(Qt::blue);
    // Sprites nested a thousand deep.
    auto nested = std::make_shared<swf::Movie>(6);
    nested->setRate(31);
    std::shared_ptr<swf::Character> inner = Rectangle(8, 8, {0, 0, 0, 255});
    for (int i = 0; i < 1000; ++i) {
        auto sprite = std::make_shared<swf::Sprite>();
        sprite->timeline().add(inner);
        sprite->timeline().nextFrame();
        inner = sprite;
    }
    nested->timeline().add(inner);
    nested->timeline().nextFrame();
    // A movie whose header gives the stage as `width` x `height` pixels (a size the writer
    // refuses to make): the header's rectangle written anew.
    const auto stage = [](std::uint32_t width, std::uint32_t height) {
        std::vector<uint8_t> bytes = SlidingShow(1)->bytes(-1);
        const int oldBits = 5 + 4 * (bytes[8] >> 3);
        const std::uint32_t values[] = {0, width * 20, 0, height * 20};
        const int bits = 24;  // enough for 100000 pixels in twips, with the sign
        std::vector<uint8_t> rect((5 + 4 * bits + 7) / 8, 0);
        int at = 0;
        const auto put = [&](std::uint32_t value, int count) {
            for (int i = count - 1; i >= 0; --i, ++at) {
                if ((value >> i) & 1)
                    rect[at / 8] |= static_cast<uint8_t>(0x80 >> (at % 8));
            }
        };
        put(bits, 5);
        for (std::uint32_t v : values)
            put(v, bits);
        bytes.erase(bytes.begin() + 8, bytes.begin() + 8 + (oldBits + 7) / 8);
        bytes.insert(bytes.begin() + 8, rect.begin(), rect.end());
        const auto length = static_cast<std::uint32_t>(bytes.size());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = static_cast<uint8_t>(length >> (8 * i));
        return std::string(bytes.begin(), bytes.end());
    };

    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
        const char* reason;  // part of the message
    };
    const Case cases[] = {
        {"random bytes", [&](const std::string& p) { Write(p, random); }, "not a movie"},
        {"a movie cut in half",
         [&](const std::string& p) {
             Write(p, std::string(whole.begin(), whole.begin() + whole.size() / 2));
         },
         "truncated"},
        {"a picture named show.swf",
         [&](const std::string& p) { png.save(QString::fromStdString(p), "PNG"); },
         "it is a PNG picture"},
        {"sprites nested a thousand deep", [&](const std::string& p) { Save(*nested, p); },
         "nested"},
        {"a stage of 0 x 0", [&](const std::string& p) { Write(p, stage(0, 0)); }, "0 x 0"},
        {"a stage of 100000 x 100000",
         [&](const std::string& p) { Write(p, stage(100000, 100000)); }, "100000 x 100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string old = "the old video";
        Write(dir / "show.mp4", old);
        c.write(dir / "show.swf");
        std::string message;
        try {
            RecordVideo({dir / "show.swf", dir / "show.mp4", 3, {}});
        } catch (const player::PlayerError& e) {
            message = e.what();
        }
        EXPECT_NE(message, "");
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        ExpectOldVideoOnly(dir, old);
    }
}

TEST(VideoRecorder, AHoldOutOfRangeAndAMovieThatNeverHaltsAreRefused) {
    // A movie whose main timeline stops at once while a sprite of two frames plays forever.
    auto restless = std::make_shared<swf::Movie>(6);
    restless->setRate(31);
    auto sprite = std::make_shared<swf::Sprite>();
    auto blink = sprite->timeline().add(Rectangle(8, 8, {0, 0, 0, 255}));
    sprite->timeline().nextFrame();
    blink->moveTo(8 * kTwips, 0);
    sprite->timeline().nextFrame();
    restless->timeline().add(sprite);
    restless->timeline().addAction(std::make_shared<swf::Action>("stop();"));
    restless->timeline().nextFrame();

    struct Case {
        const char* name;
        std::shared_ptr<swf::Movie> movie;
        double hold;
        std::string message;
    };
    const Case cases[] = {
        {"a hold of 0", SlidingShow(1), 0, "A slide is held for 0.1 to 3600 seconds, not 0"},
        {"a hold of an hour and a second", SlidingShow(1), 3601,
         "A slide is held for 0.1 to 3600 seconds, not 3601"},
        {"a movie that never halts", restless, 3,
         "The movie did not halt within " + std::to_string(video::kLongestWithoutHalt) + " frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Write(dir / "show.mp4", "old");
        std::string message;
        try {
            RecordVideo({Save(*c.movie, dir / "show.swf"), dir / "show.mp4", c.hold, {}});
        } catch (const video::VideoError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
        ExpectOldVideoOnly(dir, "old");
    }
}

TEST(VideoRecorder, AStopInTheMiddleEndsTheRecordingAndKeepsTheOldVideo) {
    TempDir dir;
    Write(dir / "show.mp4", "old");
    std::stop_source stop;
    std::int64_t frames = 0;
    bool stopped = false;
    try {
        RecordVideo(
            {Save(*SlidingShow(3), dir / "show.swf"), dir / "show.mp4", 3, {}},
            [&](std::int64_t done, std::int64_t) {
                frames = done;
                if (done == 4)
                    stop.request_stop();
            },
            stop.get_token());
    } catch (const video::VideoStopped&) {
        stopped = true;
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(frames, 4);  // no frame after the stop
    ExpectOldVideoOnly(dir, "old");
}

// A 40 x 30 picture of one colour as a baseline JPEG.
std::shared_ptr<swf::Bitmap> FlatPicture(QColor colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return swf::Bitmap::fromJpeg(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Six still frames of the empty stage, then two pictures at (10, 10), one after the other,
// each halting with a button on it; six still frames between them.
std::shared_ptr<swf::Movie> PictureShow() {
    auto movie = std::make_shared<swf::Movie>(6);
    movie->setRate(31);
    movie->setDimension(kWidth * kTwips, kHeight * kTwips);
    movie->setBackground({0x33, 0x33, 0x33, 255});
    swf::Timeline& main = movie->timeline();
    for (int k = 0; k < 6; ++k)
        main.nextFrame();
    auto button = std::make_shared<swf::Button>();
    button->addCharacter(Rectangle(8, 8, {255, 0, 0, 255}), swf::Button::kAllStates);
    button->addAction(std::make_shared<swf::Action>("play();"), swf::Button::kMouseUp);
    for (const QColor colour : {QColor(200, 200, 0), QColor(0, 200, 200)}) {
        main.add(FlatPicture(colour)->shape())->moveTo(10 * kTwips, 10 * kTwips);
        main.addAction(std::make_shared<swf::Action>("stop();"));
        main.add(button)->moveTo(40 * kTwips, 30 * kTwips);
        for (int k = 0; k < 7; ++k)
            main.nextFrame();
    }
    return movie;
}

// The picture area at twice its size, no buttons, still stretches cut to two steps, and the
// two pictures drawn in other colours.
RecordingSettings FramedSettings(const TempDir& dir) {
    RecordingSettings settings;
    settings.moviePath = Save(*PictureShow(), dir / "show.swf");
    settings.videoPath = dir / "show.mp4";
    settings.holdSeconds = 1;
    settings.slideTitles = {"One", "Two"};
    settings.view = {QSize(80, 60), QRectF(10, 10, 40, 30), false};
    settings.longestStill = 2.0 / 31;
    for (const QColor colour : {QColor(220, 40, 40), QColor(40, 80, 220)}) {
        settings.pictures.push_back({[colour] {
                                         QImage image(80, 60, QImage::Format_RGB32);
                                         image.fill(colour);
                                         return image;
                                     },
                                     {}});
    }
    return settings;
}

// What the recording in `parts` (RecordingSettings::parts) of FramedSettings says when its
// second slide's picture cannot be drawn.
std::string MessageWhenSlideTwoCannotBeDrawn(const TempDir& dir, int parts) {
    RecordingSettings settings = FramedSettings(dir);
    settings.parts = parts;
    settings.pictures[1].draw = []() -> QImage {
        throw video::VideoError("Cannot draw slide 2 at 80 x 60 for the video: no page");
    };
    try {
        RecordVideo(settings);
    } catch (const video::VideoError& e) {
        return e.what();
    }
    return {};
}

// A movie recorded in three parts side by side is the video of one part: the same frames at
// the same times, the same chapters, the same pictures, and its progress told in order.
TEST(VideoRecorder, AVideoInPartsHasTheFramesChaptersAndPicturesOfTheVideoInOne) {
    TempDir dir;
    RecordingSettings settings;
    settings.moviePath = Save(*SlidingShow(6), dir / "show.swf");
    settings.holdSeconds = 1.5;
    settings.slideTitles = {"One", "Two", "Three", "Four", "Five", "Six"};
    settings.parts = 1;
    settings.videoPath = dir / "one.mp4";
    const video::Recording one = RecordVideo(settings);
    settings.parts = 3;
    settings.videoPath = dir / "three.mp4";
    std::vector<std::int64_t> heard;
    const video::Recording three =
        RecordVideo(settings, [&](std::int64_t done, std::int64_t total) {
            EXPECT_EQ(total, one.frames);
            heard.push_back(done);
        });

    EXPECT_EQ(three.frames, one.frames);
    EXPECT_DOUBLE_EQ(three.seconds, one.seconds);
    ASSERT_FALSE(heard.empty());
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()) &&
                std::adjacent_find(heard.begin(), heard.end()) == heard.end())
        << "the progress goes up";
    EXPECT_EQ(heard.back(), one.frames);
    EXPECT_GT(Psnr(three.firstHold, one.firstHold), 50.0) << "the poster's picture";

    const ProbedVideo a = Probe(dir / "one.mp4");
    const ProbedVideo b = Probe(dir / "three.mp4");
    EXPECT_EQ(b.decodedFrames, a.decodedFrames);
    ASSERT_EQ(b.packets.size(), a.packets.size());
    int keys = 0;
    for (std::size_t i = 0; i < a.packets.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_NEAR(b.packets[i].pts, a.packets[i].pts, 1e-4);
        EXPECT_NEAR(b.packets[i].duration, a.packets[i].duration, 1e-4);
        if (a.packets[i].key) {
            EXPECT_TRUE(b.packets[i].key);
        }
        keys += b.packets[i].key && !a.packets[i].key ? 1 : 0;
    }
    EXPECT_EQ(keys, 2) << "each later part starts with a key frame of its own";
    ASSERT_EQ(b.chapters.size(), 6u);
    for (std::size_t s = 0; s < 6; ++s) {
        EXPECT_EQ(b.chapters[s].title, a.chapters[s].title);
        EXPECT_NEAR(b.chapters[s].start, a.chapters[s].start, 1e-3);
        // Each slide held, as the video in one part shows it.
        const double held = a.chapters[s].end - settings.holdSeconds;
        EXPECT_GT(Psnr(DecodedFrame(dir / "three.mp4", held, kWidth, kHeight),
                       DecodedFrame(dir / "one.mp4", held, kWidth, kHeight)),
                  40.0)
            << "slide " << s + 1;
    }
}

// What the progress throws, early or with the last frames, ends a video in parts with it, and
// the old video stays.
TEST(VideoRecorder, WhatTheProgressThrowsEndsAVideoInPartsAndKeepsTheOldOne) {
    for (const std::int64_t from : {std::int64_t{3}, std::int64_t{-1}}) {
        SCOPED_TRACE(from);
        TempDir dir;
        Write(dir / "show.mp4", "old");
        RecordingSettings settings;
        settings.moviePath = Save(*SlidingShow(6), dir / "show.swf");
        settings.videoPath = dir / "show.mp4";
        settings.holdSeconds = 1.5;
        settings.parts = 3;
        std::string message;
        try {
            RecordVideo(settings, [&](std::int64_t done, std::int64_t total) {
                if (done >= (from > 0 ? from : total - 1))
                    throw std::runtime_error("enough");
            });
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        EXPECT_EQ(message, "enough");
        ExpectOldVideoOnly(dir, "old");
    }
}

// A later part whose picture cannot be drawn fails the video with its reason, and a stop in a
// later part stops it; the old video stays.
TEST(VideoRecorder, APartThatFailsOrIsStoppedEndsTheVideoInPartsAndKeepsTheOldOne) {
    TempDir dir;
    Write(dir / "show.mp4", "old");
    EXPECT_EQ(MessageWhenSlideTwoCannotBeDrawn(dir, 2),  // the second part's slide
              "Cannot draw slide 2 at 80 x 60 for the video: no page");
    ExpectOldVideoOnly(dir, "old");

    std::stop_source stop;
    RecordingSettings settings = FramedSettings(dir);
    settings.parts = 2;
    const auto first = settings.pictures[1].draw;
    settings.pictures[1].draw = [&] {
        stop.request_stop();
        return first();
    };
    EXPECT_THROW(RecordVideo(settings, {}, stop.get_token()), video::VideoStopped);
    ExpectOldVideoOnly(dir, "old");
}

TEST(VideoRecorder, AFramedVideoShowsTheViewWithItsPicturesAndIsStillOnlyAtTheHalts) {
    TempDir dir;
    const RecordingSettings settings = FramedSettings(dir);
    const video::Recording r = RecordVideo(settings);
    // The opening (six steps) and the wait after the first halt (six) are two steps each.
    EXPECT_EQ(r.width, 80);
    EXPECT_EQ(r.height, 60);
    EXPECT_DOUBLE_EQ(r.seconds, 4.0 / 31 + 2);
    ASSERT_EQ(r.slides.size(), 2u);
    EXPECT_DOUBLE_EQ(r.slides[0].end, 2.0 / 31 + 1);
    EXPECT_DOUBLE_EQ(r.slides[1].start, 2.0 / 31 + 1);
    ASSERT_EQ(r.firstHold.size(), QSize(80, 60));
    ExpectColour(r.firstHold, QRect(0, 0, 80, 60), {220, 40, 40, 255});

    const ProbedVideo v = Probe(settings.videoPath);
    ASSERT_EQ(v.packets.size(), 4u);
    EXPECT_EQ(v.width, 80);
    const double starts[] = {0, 2.0 / 31, 2.0 / 31 + 1, 4.0 / 31 + 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(v.packets[i].pts, starts[i], 1e-4) << "frame " << i;
    // The holds: the stand-ins over the whole frame, the button not drawn.
    for (const auto& [at, colour] :
         {std::pair{starts[1], swf::Color{220, 40, 40, 255}}, {starts[3], {40, 80, 220, 255}}}) {
        const QImage held = DecodedFrame(settings.videoPath, at, 80, 60);
        ASSERT_FALSE(held.isNull());
        ExpectColour(held, QRect(2, 2, 76, 56), colour);
    }
    ExpectColour(DecodedFrame(settings.videoPath, starts[2], 80, 60), QRect(2, 2, 76, 56),
                 {220, 40, 40, 255});
}

TEST(VideoRecorder, APictureThatCannotBeDrawnOrAStopWhileThePicturesAreDrawnKeepsTheOldVideo) {
    TempDir dir;
    Write(dir / "show.mp4", "old");
    EXPECT_EQ(MessageWhenSlideTwoCannotBeDrawn(dir, 0),
              "Cannot draw slide 2 at 80 x 60 for the video: no page");
    ExpectOldVideoOnly(dir, "old");

    std::stop_source stop;
    RecordingSettings settings = FramedSettings(dir);
    settings.pictures[0].draw = [&] {
        stop.request_stop();
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    };
    EXPECT_THROW(RecordVideo(settings, {}, stop.get_token()), video::VideoStopped);
    ExpectOldVideoOnly(dir, "old");
}

}  // namespace
}  // namespace tevrano::test
