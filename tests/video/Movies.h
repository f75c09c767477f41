// Small movies for the video tests, built with the movie library.
#pragma once

#include <memory>

#include "swf/movie.h"

namespace tevrano::test {

inline constexpr int kWidth = 64;
inline constexpr int kHeight = 48;
inline constexpr double kTwips = 20;

inline std::shared_ptr<swf::Shape> Rectangle(double width, double height, swf::Color colour) {
    auto shape = std::make_shared<swf::Shape>();
    shape->setRightFill(shape->addSolidFill(colour));
    shape->movePenTo(0, 0);
    shape->drawLineTo(width * kTwips, 0);
    shape->drawLineTo(width * kTwips, height * kTwips);
    shape->drawLineTo(0, height * kTwips);
    shape->drawLineTo(0, 0);
    return shape;
}

inline const swf::Color kSlideColours[] = {
    {220, 40, 40, 255}, {40, 160, 60, 255}, {40, 80, 220, 255}};

// Two empty frames, then every slide slides in from the left in four frames and halts with a
// button in the bottom right corner whose release plays on.
inline std::shared_ptr<swf::Movie> SlidingShow(int slides) {
    auto movie = std::make_shared<swf::Movie>(6);
    movie->setRate(31);
    movie->setDimension(kWidth * kTwips, kHeight * kTwips);
    movie->setBackground({0x33, 0x33, 0x33, 255});
    swf::Timeline& main = movie->timeline();
    main.nextFrame();
    main.nextFrame();
    auto button = std::make_shared<swf::Button>();
    button->addCharacter(Rectangle(8, 8, {255, 0, 0, 255}), swf::Button::kAllStates);
    button->addAction(std::make_shared<swf::Action>("play();"), swf::Button::kMouseUp);
    for (int s = 0; s < slides; ++s) {
        auto slide = main.add(Rectangle(kWidth, kHeight, kSlideColours[s % 3]));
        for (int k = 3; k >= 0; --k) {
            slide->moveTo(-k * 16 * kTwips, 0);
            if (k == 0) {
                main.addAction(std::make_shared<swf::Action>("stop();"));
                main.add(button)->moveTo(52 * kTwips, 36 * kTwips);
            }
            main.nextFrame();
        }
    }
    return movie;
}

}  // namespace tevrano::test
