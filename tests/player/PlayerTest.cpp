// The player: movies built with the movie library, played and drawn, and what they show
// checked at stage points.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "player/Player.h"
#include "swf/movie.h"
#include "swf/reader.h"
#include "swf/tags.h"

namespace swf = tevrano::swf;

namespace {

using tevrano::player::FrameRenderer;
using tevrano::player::MoviePlayer;
using tevrano::player::PlayerError;

constexpr int kTw = swf::kTwipsPerPixel;

const swf::Color kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kYellow{255, 220, 0, 255}, kWhite{255, 255, 255, 255}, kGrey{0x33, 0x33, 0x33, 255};

// A filled rectangle in stage pixels.
std::shared_ptr<swf::Shape> Box(double x, double y, double w, double h, swf::Color c) {
    auto s = std::make_shared<swf::Shape>();
    s->setRightFill(s->addSolidFill(c));
    s->movePenTo(x * kTw, y * kTw);
    s->drawLine(w * kTw, 0);
    s->drawLine(0, h * kTw);
    s->drawLine(-w * kTw, 0);
    s->drawLine(0, -h * kTw);
    return s;
}

std::shared_ptr<swf::Movie> NewMovie(int w = 200, int h = 100) {
    auto m = std::make_shared<swf::Movie>(6);
    m->setRate(31);
    m->setDimension(w * kTw, h * kTw);
    m->setBackground(kGrey);
    return m;
}

// A baseline JPEG of the picture, as Qt writes it.
std::vector<uint8_t> Jpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A picture of four flat quarters: red, green above; blue, white below.
QImage Quarters(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::white);
    return image;
}

// A sprite that counts its frames: a size x size box, red, then green, then blue, and a
// fourth frame that stops it.
std::shared_ptr<swf::Sprite> Counter(double size) {
    auto sprite = std::make_shared<swf::Sprite>();
    std::shared_ptr<swf::DisplayItem> shown;
    for (swf::Color c : {kRed, kGreen, kBlue}) {
        if (shown) {
            shown->remove();
        }
        shown = sprite->timeline().add(Box(0, 0, size, size, c));
        sprite->timeline().nextFrame();
    }
    sprite->timeline().addAction(std::make_shared<swf::Action>("stop();"));
    sprite->timeline().nextFrame();
    return sprite;
}

struct Played {
    explicit Played(std::shared_ptr<const swf::Movie> m) : player(std::move(m)), renderer(player) {}
    MoviePlayer player;
    FrameRenderer renderer;
    QImage Draw() { return renderer.Draw(*player.Frame()); }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            player.Step();
        }
    }
};

// Whether the pixel is the colour, within what JPEG and antialiasing leave.
::testing::AssertionResult Shows(const QImage& image, int x, int y, swf::Color c, int tol = 24) {
    QColor got = image.pixelColor(x, y);
    if (std::abs(got.red() - c.r) <= tol && std::abs(got.green() - c.g) <= tol &&
        std::abs(got.blue() - c.b) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << x << ", " << y << ") is " << got.red() << "," << got.green() << ","
           << got.blue() << ", not " << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

TEST(Player, EachSpriteKeepsItsOwnFrameCounterFromTheFrameThatPlacesIt) {
    // A sprite of three frames (red, green, blue) that stops on its last, placed in the
    // main timeline's third frame; the main timeline runs on beside it.
    auto sprite = Counter(50);
    auto m = NewMovie();
    std::shared_ptr<swf::DisplayItem> mark;
    for (int f = 0; f < 8; ++f) {
        if (mark) {
            mark->remove();
        }
        // The main timeline's frame, as the width of a white bar.
        mark = m->timeline().add(Box(100, 0, 10 * (f + 1), 10, kWhite));
        if (f == 2) {
            m->timeline().add(sprite);
        }
        m->timeline().nextFrame();
    }
    Played p(m);
    // step: the sprite's colour, or grey before it is placed
    std::vector<swf::Color> expected = {kGrey, kGrey, kRed, kGreen, kBlue, kBlue, kBlue, kBlue};
    for (int step = 0; step < 8; ++step) {
        QImage image = p.Draw();
        EXPECT_EQ(p.player.FrameNumber(), step + 1);
        EXPECT_TRUE(Shows(image, 25, 25, expected[step])) << "step " << step;
        EXPECT_TRUE(Shows(image, 100 + 10 * (step + 1) - 5, 5, kWhite)) << "step " << step;
        EXPECT_TRUE(Shows(image, 100 + 10 * (step + 1) + 5, 5, kGrey)) << "step " << step;
        EXPECT_FALSE(p.player.Halted()) << "the main timeline plays";
        p.player.Step();
    }
    // The main timeline went back to its first frame, which takes the sprite away.
    EXPECT_TRUE(p.player.Ended());
    EXPECT_TRUE(Shows(p.Draw(), 25, 25, kGrey));
}

// A movie that halts on its first frame with a play button (a triangle), then shows green.
std::shared_ptr<swf::Movie> HaltWithButton(uint16_t events) {
    auto m = NewMovie();
    m->timeline().addAction(std::make_shared<swf::Action>("stop(); stopped = true;"));
    auto triangle = std::make_shared<swf::Shape>();
    triangle->setRightFill(triangle->addSolidFill(kRed));
    triangle->drawLine(30 * kTw, 20 * kTw);
    triangle->drawLine(-30 * kTw, 20 * kTw);
    triangle->drawLine(0, -40 * kTw);
    auto button = std::make_shared<swf::Button>();
    button->addCharacter(triangle, swf::Button::kAllStates);
    button->addAction(std::make_shared<swf::Action>("play(); pressed = 'yes';"), events);
    m->timeline().add(button)->moveTo(150 * kTw, 40 * kTw);
    m->timeline().nextFrame();
    m->timeline().add(Box(0, 0, 50, 50, kGreen));
    m->timeline().addAction(std::make_shared<swf::Action>("stop();"));
    m->timeline().nextFrame();
    return m;
}

TEST(Player, AHaltHoldsUntilAPressOnTheButtonsHitArea) {
    Played p(HaltWithButton(swf::Button::kMouseUp | swf::Button::kMouseUpOutside));
    EXPECT_TRUE(p.player.Halted());
    EXPECT_FALSE(p.player.Ended());
    EXPECT_EQ(std::get<bool>(p.player.Variables().at("stopped")), true);
    auto frame = p.player.Frame();
    p.Steps(5);
    EXPECT_EQ(p.player.FrameNumber(), 1);
    EXPECT_EQ(p.player.Frame(), frame) << "a halt is one frame";

    auto buttons = p.player.Buttons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_NEAR(buttons[0].bounds.left(), 150, 0.01);
    EXPECT_NEAR(buttons[0].bounds.top(), 40, 0.01);
    EXPECT_NEAR(buttons[0].bounds.width(), 30, 0.01);
    EXPECT_NEAR(buttons[0].bounds.height(), 40, 0.01);
    EXPECT_TRUE(buttons[0].hitArea.contains(buttons[0].point));

    // Inside the box around the triangle but outside the triangle: no button.
    EXPECT_FALSE(p.player.Press(QPointF(175, 45)));
    p.Steps(1);
    EXPECT_TRUE(p.player.Halted());
    EXPECT_TRUE(p.player.Press(QPointF(155, 60)));
    EXPECT_EQ(std::get<std::string>(p.player.Variables().at("pressed")), "yes");
    EXPECT_TRUE(Shows(p.Draw(), 25, 25, kGrey)) << "the press shows at the next step";
    p.player.Step();
    EXPECT_EQ(p.player.FrameNumber(), 2);
    EXPECT_TRUE(Shows(p.Draw(), 25, 25, kGreen));
    EXPECT_TRUE(p.player.Halted());
    EXPECT_TRUE(p.player.Ended()) << "stopped on its last frame";
}

TEST(Player, ButtonActionsRunOnTheirOwnEventsOnly) {
    struct Case {
        uint16_t events;
        bool plays;
    } cases[] = {
        {swf::Button::kMouseUp, true},          // released over it
        {swf::Button::kMouseDown, true},        // pressed
        {swf::Button::kMouseOver, true},        // the pointer comes over it
        {swf::Button::kMouseUpOutside, false},  // released elsewhere: not in a click on it
        {swf::Button::kMouseOut, false},        // the pointer stays on it
        {swf::Button::keyPress(13), false},
    };
    for (const Case& c : cases) {
        Played p(HaltWithButton(c.events));
        EXPECT_TRUE(p.player.Press(QPointF(155, 60)));
        p.player.Step();
        EXPECT_EQ(p.player.FrameNumber(), c.plays ? 2 : 1) << "events " << c.events;
    }
}

TEST(Player, AMaskShowsWhatItClipsOnlyUnderItsFillUpToItsClipDepth) {
    // A wipe: a mask sprite whose band widens over four frames, then stops; under it the
    // picture (red) up to the clip depth; above the clip depth a green box that it does not
    // clip.
    auto band = std::make_shared<swf::Sprite>();
    band->timeline().add(Box(0, 0, 200, 100, kWhite));
    band->timeline().nextFrame();
    auto mask = std::make_shared<swf::Sprite>();
    auto piece = mask->timeline().add(band);
    piece->scaleTo(0, 1);
    mask->timeline().nextFrame();
    for (double v : {0.25, 0.5, 1.0}) {
        piece->scaleTo(v, 1);
        mask->timeline().nextFrame();
    }
    mask->timeline().addAction(std::make_shared<swf::Action>("stop();"));
    mask->timeline().nextFrame();
    auto m = NewMovie();
    auto masking = m->timeline().add(mask);
    masking->setMaskLevel(3);
    m->timeline().add(Box(0, 0, 200, 100, kRed));                  // depth 2: clipped
    m->timeline().add(Box(0, 0, 200, 100, kBlue))->setDepth(3);    // at the clip depth: clipped
    m->timeline().add(Box(180, 80, 20, 20, kGreen))->setDepth(4);  // above it: not clipped
    m->timeline().nextFrame();
    Played p(m);
    // step: the band's right edge in pixels
    for (auto [step, edge] :
         std::vector<std::pair<int, int>>{{0, 0}, {1, 50}, {2, 100}, {3, 200}}) {
        QImage image = p.Draw();
        if (edge > 0) {
            EXPECT_TRUE(Shows(image, edge - 3, 50, kBlue)) << "step " << step;
        }
        if (edge < 200) {
            EXPECT_TRUE(Shows(image, edge + 3, 50, kGrey)) << "step " << step;
        }
        EXPECT_TRUE(Shows(image, 190, 90, kGreen)) << "step " << step;
        EXPECT_EQ(p.player.Halted(), step >= 4) << "step " << step;
        p.player.Step();
    }
    p.Steps(2);
    EXPECT_TRUE(p.player.Halted()) << "the mask sprite stopped on its last frame";
    EXPECT_TRUE(Shows(p.Draw(), 195, 50, kBlue));
}

TEST(Player, AMaskWithinMaskedItemsClipsItsOwnAndLargeFramesDrawTheSameEveryTime) {
    // Mask A (all but the right 10 pixels) clips depths 2 to 5: a yellow strip at depth 2 (the
    // left 15 pixels), then mask B (x 20 to 190, the top 60 rows) clipping red at depth 4, then
    // blue at depth 5 (x from 50, the bottom 30 rows). Green at depth 6 shows anywhere.
    auto m = NewMovie();
    m->timeline().add(Box(0, 0, 190, 100, kWhite))->setMaskLevel(5);
    m->timeline().add(Box(0, 0, 15, 100, kYellow));
    m->timeline().add(Box(20, 0, 170, 60, kWhite))->setMaskLevel(4);
    m->timeline().add(Box(0, 0, 200, 100, kRed));
    m->timeline().add(Box(50, 70, 150, 30, kBlue));
    m->timeline().add(Box(150, 80, 20, 20, kGreen));
    m->timeline().nextFrame();
    MoviePlayer player(m);
    // Drawn at the stage's size, and at one whose masks' layers (either's) are kept from frame
    // to frame.
    for (const QSize size : {QSize(200, 100), QSize(4000, 2200)}) {
        const FrameRenderer renderer(player, {size, {}, true});
        const double sx = size.width() / 200.0, sy = size.height() / 100.0;
        for (int time = 0; time < 2; ++time) {
            SCOPED_TRACE(std::to_string(size.width()) + " wide, time " + std::to_string(time));
            const QImage image = renderer.Draw(*player.Frame());
            const auto at = [&](int x, int y, swf::Color c) {
                return Shows(image, static_cast<int>(x * sx), static_cast<int>(y * sy), c);
            };
            EXPECT_TRUE(at(7, 30, kYellow));
            EXPECT_TRUE(at(7, 85, kYellow));
            EXPECT_TRUE(at(17, 30, kGrey));
            EXPECT_TRUE(at(100, 30, kRed));
            EXPECT_TRUE(at(100, 85, kBlue));
            EXPECT_TRUE(at(100, 65, kGrey));
            EXPECT_TRUE(at(195, 30, kGrey));
            EXPECT_TRUE(at(160, 90, kGreen));
        }
    }
}

TEST(Player, ShapesFillByTheEdgesOnBothSidesWithCurvesHolesAndLines) {
    // One shape: a 100 x 100 square split down the middle, red on the left of the middle
    // edge and blue on its right, drawn as the format allows (both fill sides on the shared
    // edge); a hole in the red half (odd-even); a curved bulge on the blue side; a green line
    // along the bottom.
    auto s = std::make_shared<swf::Shape>();
    uint32_t red = s->addSolidFill(kRed), blue = s->addSolidFill(kBlue);
    auto at = [](double v) { return v * kTw; };
    // The middle edge, downwards: its left (seen along it) is the blue half on the east,
    // as the stage's y axis points down.
    s->setLeftFill(blue);
    s->setRightFill(red);
    s->movePenTo(at(50), at(0));
    s->drawLineTo(at(50), at(100));
    // The red half's other edges, anticlockwise on screen from the bottom of the middle.
    s->setLeftFill(0);
    s->setRightFill(red);
    s->drawLineTo(at(0), at(100));
    s->drawLineTo(at(0), at(0));
    s->drawLineTo(at(50), at(0));
    // The blue half's other edges, anticlockwise on screen with the half on their left, and
    // a curve bulging east past x = 100.
    s->setLeftFill(blue);
    s->setRightFill(0);
    s->movePenTo(at(50), at(100));
    s->drawLineTo(at(100), at(100));
    s->drawCurveTo(at(140), at(50), at(100), at(0));
    s->drawLineTo(at(50), at(0));
    // A hole in the red half: a clockwise square with the red on its outer side.
    s->setLeftFill(red);
    s->movePenTo(at(10), at(40));
    s->drawLineTo(at(30), at(40));
    s->drawLineTo(at(30), at(60));
    s->drawLineTo(at(10), at(60));
    s->drawLineTo(at(10), at(40));
    s->setLeftFill(0);
    s->setLine(4 * kTw, kGreen);
    s->movePenTo(at(0), at(98));
    s->drawLineTo(at(100), at(98));
    auto m = NewMovie();
    m->timeline().add(s)->moveTo(at(20), at(0));
    m->timeline().nextFrame();
    QImage image = Played(m).Draw();
    EXPECT_TRUE(Shows(image, 20 + 5, 20, kRed));
    EXPECT_TRUE(Shows(image, 20 + 45, 80, kRed));
    EXPECT_TRUE(Shows(image, 20 + 55, 20, kBlue));
    EXPECT_TRUE(Shows(image, 20 + 110, 50, kBlue)) << "inside the curve";
    EXPECT_TRUE(Shows(image, 20 + 125, 50, kGrey)) << "past the curve's reach (120 at the middle)";
    EXPECT_TRUE(Shows(image, 20 + 110, 5, kGrey)) << "outside the curve near its end";
    EXPECT_TRUE(Shows(image, 20 + 20, 50, kGrey)) << "the hole";
    EXPECT_TRUE(Shows(image, 20 + 25, 98, kGreen)) << "the line";
    EXPECT_TRUE(Shows(image, 20 + 25, 94, kRed, 40)) << "above the line";
    // Edges are antialiased: where the curve runs slanted (x = 115 at y = 25), a pixel
    // between the two colours.
    bool between = false;
    for (int x = 20 + 110; x < 20 + 120; ++x) {
        QColor c = image.pixelColor(x, 25);
        between = between || (c.blue() > 0x50 && c.blue() < 0xE0);
    }
    EXPECT_TRUE(between);
}

TEST(Player, PicturesFillThroughTheirMatrixClippedOrTiled) {
    auto bitmap = swf::Bitmap::fromJpeg(Jpeg(Quarters(40, 20)));
    // A picture doubled and moved: its pixel (x, y) covers stage (60 + 2x, 10 + 2y).
    auto m = NewMovie(300, 100);
    auto sprite = std::make_shared<swf::Sprite>();
    sprite->timeline().add(bitmap->shape());
    sprite->timeline().nextFrame();
    auto item = m->timeline().add(sprite);
    item->scaleTo(2, 2);
    item->moveTo(60 * kTw, 10 * kTw);
    // A clipped fill reaching past the picture: its edge pixels go on. A tiled one repeats.
    // Both 80 x 20 pixels at (200, top), the picture at one pixel a pixel from there.
    auto strip = [&](bool clipped, double top) {
        swf::Matrix at{};
        at.a = at.d = kTw << 16;
        at.tx = 200 * kTw;
        at.ty = static_cast<int32_t>(top * kTw);
        auto s = std::make_shared<swf::Shape>();
        s->setRightFill(s->addBitmapFill(bitmap, clipped, &at));
        s->movePenTo(200 * kTw, top * kTw);
        s->drawLine(80 * kTw, 0);
        s->drawLine(0, 20 * kTw);
        s->drawLine(-80 * kTw, 0);
        s->drawLine(0, -20 * kTw);
        return s;
    };
    m->timeline().add(strip(true, 0));
    m->timeline().add(strip(false, 50));
    m->timeline().nextFrame();
    QImage image = Played(m).Draw();
    EXPECT_TRUE(Shows(image, 60 + 10, 10 + 10, kRed));
    EXPECT_TRUE(Shows(image, 60 + 70, 10 + 10, kGreen));
    EXPECT_TRUE(Shows(image, 60 + 10, 10 + 30, kBlue));
    EXPECT_TRUE(Shows(image, 60 + 70, 10 + 30, kWhite));
    EXPECT_TRUE(Shows(image, 60 + 85, 25, kGrey)) << "right of the doubled picture";
    EXPECT_TRUE(Shows(image, 200 + 10, 5, kRed));
    EXPECT_TRUE(Shows(image, 200 + 70, 5, kGreen)) << "the clipped fill: the edge goes on";
    EXPECT_TRUE(Shows(image, 200 + 50, 55, kRed)) << "the tiled fill: the picture again";
    EXPECT_TRUE(Shows(image, 200 + 70, 55, kGreen));
}

// A picture of one-pixel stripes of two colours, which any resampling would blur.
QImage Stripes(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(250, 10, 10) : qRgb(10, 10, 250));
    }
    return image;
}

// A 40 x 30 picture placed at (10, 10) of a 64 x 48 stage, a mask over it reaching past its
// right edge, and a button on it.
std::shared_ptr<swf::Movie> PictureWithButton() {
    auto m = NewMovie(64, 48);
    auto picture = std::make_shared<swf::Sprite>();
    picture->timeline().add(swf::Bitmap::fromJpeg(Jpeg(Quarters(40, 30)))->shape());
    picture->timeline().nextFrame();
    auto mask = m->timeline().add(Box(30, 0, 100, 48, kWhite));
    mask->setMaskLevel(3);
    m->timeline().add(picture)->moveTo(10 * kTw, 10 * kTw);
    auto button = std::make_shared<swf::Button>();
    button->addCharacter(Box(0, 0, 8, 8, kGreen), swf::Button::kAllStates);
    button->addAction(std::make_shared<swf::Action>("play();"), swf::Button::kMouseUp);
    m->timeline().add(button)->moveTo(40 * kTw, 30 * kTw);
    m->timeline().addAction(std::make_shared<swf::Action>("stop();"));
    m->timeline().nextFrame();
    return m;
}

TEST(Player, AViewDrawsAnAreaOfTheStageAtItsSizeWithStandInPicturesCopiedAsTheyAre) {
    MoviePlayer player(PictureWithButton());
    ASSERT_EQ(player.PictureCount(), 1);
    EXPECT_EQ(player.PictureSize(0), QSize(40, 30));
    EXPECT_THROW(player.ReplacePicture(1, {}), PlayerError);
    // The slide's part of the picture (below a band of 3 pixels, 24 high) at three times its
    // size, with a stand-in of that size: the frame is the stand-in, pixel for pixel, where
    // the mask shows it, and the stage beyond the mask.
    const QImage large = Stripes(120, 72);
    int draws = 0;
    player.ReplacePicture(0, {[&] {
                                  ++draws;
                                  return large;
                              },
                              QRectF(0, 3, 40, 24)});
    const FrameRenderer view(player, {QSize(120, 72), QRectF(10, 13, 40, 24), false});
    EXPECT_EQ(view.StageSize(), QSize(120, 72));
    const QImage frame = view.Draw(*player.Frame());
    EXPECT_EQ(draws, 1);
    ASSERT_EQ(frame.size(), QSize(120, 72));
    int exact = 0;
    for (int y = 0; y < 72; ++y) {
        for (int x = 61; x < 120; ++x)  // right of the mask's edge (stage x 30) and a pixel
            exact += (frame.pixel(x, y) & 0xffffff) == (large.pixel(x, y) & 0xffffff);
    }
    EXPECT_EQ(exact, 72 * 59) << "copied as it is, the button left out";
    EXPECT_TRUE(Shows(frame, 30, 36, kGrey, 0)) << "left of the mask: the stage";
    // Drawn again while frames show it, not again.
    view.Draw(*player.Frame());
    EXPECT_EQ(draws, 1);

    // With the buttons, the whole stage at its size: the movie's own picture is gone.
    const QImage stage = FrameRenderer(player).Draw(*player.Frame());
    EXPECT_EQ(stage.size(), QSize(64, 48));
    EXPECT_TRUE(Shows(stage, 44, 34, kGreen, 0)) << "the button";
    EXPECT_FALSE(Shows(stage, 45, 15, kGreen)) << "the stand-in, not the movie's quarters";
}

TEST(Player, AStandInThatFailsFailsTheDrawAndIsDrawnAgainNextTime) {
    MoviePlayer player(PictureWithButton());
    int tries = 0;
    player.ReplacePicture(0, {[&]() -> QImage {
                                  if (++tries == 1)
                                      throw std::runtime_error("no page");
                                  return Stripes(40, 30);
                              },
                              QRectF(0, 0, 40, 30)});
    const FrameRenderer renderer(player);
    EXPECT_THROW(renderer.Draw(*player.Frame()), std::runtime_error);
    const QImage frame = renderer.Draw(*player.Frame());
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(frame.pixel(40, 10) & 0xffffff, Stripes(40, 30).pixel(30, 0) & 0xffffff);
}

TEST(Player, FramesThatDifferInTheirButtonsOnlyAreTheSamePictureWithoutThem) {
    MoviePlayer player(PictureWithButton());
    const auto halted = player.Frame();
    ASSERT_TRUE(player.Press(QPointF(44, 34)));  // the button rolls over and goes down and up
    player.Step();
    const auto after = player.Frame();
    EXPECT_FALSE(after->SamePicture(*halted)) << "the button's state changed";
    EXPECT_TRUE(after->SamePicture(*halted, false));
}

TEST(Player, GotosAndTheLoopRebuildTheDisplayListAndKeepWhatStays) {
    // Frame 1: a sprite that counts its frames (red, green, blue, then stops). Frame 2: a
    // white box. Frame 3 goes back to frame 2 and stops there: the box stays, the sprite
    // (placed in frame 1, unchanged since) keeps its own frame.
    auto counter = Counter(20);
    auto m = NewMovie();
    m->timeline().add(counter);
    m->timeline().nextFrame();
    auto box = m->timeline().add(Box(100, 0, 20, 20, kWhite));
    m->timeline().nextFrame();
    box->remove();
    m->timeline().addAction(std::make_shared<swf::Action>("x = 1; gotoAndStop(2); trace('back');"));
    m->timeline().nextFrame();
    Played p(m);
    p.Steps(2);
    EXPECT_EQ(p.player.FrameNumber(), 2) << "gotoAndStop(2) in frame 3";
    EXPECT_TRUE(p.player.Halted() == false) << "the counter still plays";
    QImage image = p.Draw();
    EXPECT_TRUE(Shows(image, 110, 10, kWhite)) << "frame 2's box is back";
    EXPECT_TRUE(Shows(image, 10, 10, kBlue)) << "the counter went on: red, green, blue";
    EXPECT_EQ(p.player.Traces(), std::vector<std::string>{"back"});
    EXPECT_DOUBLE_EQ(std::get<double>(p.player.Variables().at("x")), 1);
    p.Steps(3);
    EXPECT_TRUE(p.player.Halted());
    EXPECT_TRUE(p.player.Ended() == false) << "halted on frame 2 of 3";
}

TEST(Player, AColourTransformTintsWhatItPlaces) {
    // The timeline API does not tint; the tag does: a second frame that tints the box.
    auto m = NewMovie();
    m->timeline().add(Box(0, 0, 100, 100, swf::Color{200, 100, 50, 255}));
    m->timeline().nextFrame();
    std::vector<uint8_t> bytes = m->bytes(-1);
    bytes.resize(bytes.size() - 2);  // the End tag
    swf::PlaceOp tint;
    tint.kind = swf::PlaceKind::Modify;
    tint.depth = 1;
    tint.hasColorTransform = true;
    tint.colorTransform.multR = 128;  // half the red
    tint.colorTransform.addB = 100;
    swf::writePlaceObject2(bytes, tint, 0);
    swf::writeShowFrame(bytes);
    swf::writeEnd(bytes);
    uint32_t length = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) {
        bytes[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    }
    Played p(swf::readMovie(bytes.data(), bytes.size()).movie);
    EXPECT_TRUE(Shows(p.Draw(), 50, 50, swf::Color{200, 100, 50, 255}, 2));
    p.player.Step();
    EXPECT_TRUE(Shows(p.Draw(), 50, 50, swf::Color{100, 100, 150, 255}, 2));
}

// A movie's bytes: a header with the stage rectangle, then the tags of `movie` (its own
// header left out) or one empty frame.
std::vector<uint8_t> WithStage(swf::Rect stage, const swf::Movie* movie = nullptr) {
    std::vector<uint8_t> body;
    if (movie) {
        std::vector<uint8_t> saved = movie->bytes(-1);
        size_t start = 8 + (5 + 4 * (saved[8] >> 3) + 7) / 8 + 4;
        body.assign(saved.begin() + static_cast<std::ptrdiff_t>(start), saved.end());
    } else {
        swf::writeShowFrame(body);
        swf::writeEnd(body);
    }
    swf::BitWriter head;
    swf::writeRect(head, stage);
    head.u16(31 << 8);
    head.u16(1);
    std::vector<uint8_t> out = {'F', 'W', 'S', 6, 0, 0, 0, 0};
    out.insert(out.end(), head.data().begin(), head.data().end());
    out.insert(out.end(), body.begin(), body.end());
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = static_cast<uint8_t>(out.size() >> (8 * i));
    }
    return out;
}

TEST(Player, TheStageShowsFromItsTopLeftCorner) {
    // A stage from (100, 50) to (300, 150): a box placed at (100, 50) shows at its corner.
    auto m = NewMovie();
    m->timeline().add(Box(100, 50, 40, 30, kRed));
    m->timeline().nextFrame();
    std::vector<uint8_t> bytes =
        WithStage(swf::Rect{100 * kTw, 300 * kTw, 50 * kTw, 150 * kTw}, m.get());
    Played p(swf::readMovie(bytes.data(), bytes.size()).movie);
    EXPECT_EQ(p.player.StageSize(), QSize(200, 100));
    QImage image = p.Draw();
    EXPECT_TRUE(Shows(image, 5, 5, kRed));
    EXPECT_TRUE(Shows(image, 45, 5, kGrey));
    EXPECT_TRUE(Shows(image, 5, 35, kGrey));
}

TEST(Player, RefusesWhatItCannotPlayWithTheReason) {
    auto withStage = [](int32_t w, int32_t h) { return WithStage(swf::Rect{0, w, 0, h}); };
    auto deep = [](int levels) {
        auto s = std::make_shared<swf::Sprite>();
        s->timeline().add(Box(0, 0, 10, 10, kRed));
        s->timeline().nextFrame();
        for (int i = 1; i < levels; ++i) {
            auto t = std::make_shared<swf::Sprite>();
            t->timeline().add(s);
            t->timeline().nextFrame();
            s = t;
        }
        auto m = NewMovie();
        m->timeline().add(s);
        m->timeline().nextFrame();
        return m->bytes(9);
    };
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H'};
    std::vector<uint8_t> whole = NewMovie()->bytes(9);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* says;
    } cases[] = {
        {"a stage of 0 x 0", withStage(0, 0), "the stage is 0 x 0 pixels"},
        {"a stage of 100000 x 100000", withStage(100000 * kTw, 100000 * kTw),
         "the stage is 100000 x 100000 pixels; the player shows stages from 1 x 1 to 4096 x 4096"},
        {"sprites a thousand deep", deep(1000), "sprites are nested more than 64 deep"},
        {"a PNG picture", png, "not a movie"},
        {"a truncated movie", std::vector<uint8_t>(whole.begin(), whole.end() - 3), "truncated"},
    };
    auto dir =
        std::filesystem::temp_directory_path() / ("player-refusals-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        std::string path = (dir / "movie.swf").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.file.data()),
                   static_cast<std::streamsize>(c.file.size()));
        try {
            MoviePlayer::Open(path);
            ADD_FAILURE() << c.what << ": played";
        } catch (const PlayerError& e) {
            std::string why = e.what();
            EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
            EXPECT_EQ(why.rfind(path, 0), 0u) << c.what << ": names the file: " << why;
        }
    }
    std::filesystem::remove_all(dir);
    std::vector<uint8_t> deepest = deep(64);
    EXPECT_NO_THROW(MoviePlayer(swf::readMovie(deepest.data(), deepest.size()).movie));
}

TEST(Player, FramesDrawTheSameOnManyThreadsWhileThePlayerStepsOn) {
    // A picture revealed by a growing circle: every frame differs.
    QImage picture(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            picture.setPixel(x, y, qRgb(x, y * 2, (x * y) & 0xff));
        }
    }
    auto bitmap = swf::Bitmap::fromJpeg(Jpeg(picture));
    auto disc = std::make_shared<swf::Shape>();
    disc->setRightFill(disc->addSolidFill(kWhite));
    disc->drawCircle(100 * kTw);  // short of the stage's corners at its full size
    auto mask = std::make_shared<swf::Sprite>();
    auto grow = mask->timeline().add(disc);
    grow->moveTo(100 * kTw, 50 * kTw);
    for (int f = 1; f <= 24; ++f) {
        grow->scaleTo(f / 24.0, f / 24.0);
        mask->timeline().nextFrame();
    }
    auto m = NewMovie();
    m->timeline().add(mask)->setMaskLevel(2);
    m->timeline().add(bitmap->shape());
    m->timeline().nextFrame();

    Played p(m);
    std::vector<std::shared_ptr<const tevrano::player::PlayerFrame>> frames;
    std::vector<QImage> alone;
    for (int i = 0; i < 24; ++i) {
        frames.push_back(p.player.Frame());
        alone.push_back(p.Draw());
        p.player.Step();
    }
    std::vector<QImage> together(frames.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (size_t i; (i = next++) < frames.size();) {
                together[i] = p.renderer.Draw(*frames[i]);
            }
        });
    }
    // The player goes on meanwhile, and drops its own frames.
    MoviePlayer other = std::move(p.player);
    for (int i = 0; i < 50; ++i) {
        other.Step();
    }
    for (auto& t : threads) {
        t.join();
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(together[i], alone[i]) << "frame " << i;
        if (i > 0) {
            EXPECT_NE(alone[i], alone[i - 1]) << "frame " << i << " shows more of the picture";
        }
    }
}

}  // namespace
