// Plays a movie with the player and writes what it did, for tests that compare it with
// another player:
//
//   play_frames MOVIE [--hold N] [--max-steps N] [--shots DIR --at S1,S2,...]
//
// Steps from the first frame until the movie has ended (or N steps). At a halt it holds for
// --hold steps (default 2), then presses the first button Buttons() lists. Prints one line a
// step on standard output: "step S frame F halted H ended E" and, when it pressed,
// "press X Y" after it. With --shots, the frames at the listed steps are written as
// DIR/step-S.png.
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "player/Player.h"

using tevrano::player::FrameRenderer;
using tevrano::player::MoviePlayer;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: play_frames MOVIE [--hold N] [--max-steps N] [--shots DIR --at S,...]\n");
        return 2;
    }
    std::string movie = argv[1], shots;
    int hold = 2;
    long maxSteps = 100000;
    std::set<long> at;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--hold") {
            hold = std::atoi(v.c_str());
        } else if (a == "--max-steps") {
            maxSteps = std::atol(v.c_str());
        } else if (a == "--shots") {
            shots = v;
        } else if (a == "--at") {
            for (size_t p = 0; p < v.size();) {
                size_t q = v.find(',', p);
                at.insert(std::atol(v.substr(p, q - p).c_str()));
                p = q == std::string::npos ? v.size() : q + 1;
            }
        }
    }
    try {
        MoviePlayer player = MoviePlayer::Open(movie);
        FrameRenderer renderer(player);
        int held = 0;
        for (long step = 0;; ++step) {
            bool halted = player.Halted(), ended = player.Ended();
            std::printf("step %ld frame %d halted %d ended %d\n", step, player.FrameNumber(),
                        halted, ended);
            if (!shots.empty() && at.count(step)) {
                QImage image = renderer.Draw(*player.Frame());
                image.save(
                    QString::fromStdString(shots + "/step-" + std::to_string(step) + ".png"));
            }
            if (ended || step >= maxSteps) {
                break;
            }
            if (halted) {
                if (held++ == hold) {
                    auto buttons = player.Buttons();
                    if (buttons.empty()) {
                        break;  // halted with nothing to press
                    }
                    player.Press(buttons.front().point);
                    std::printf("press %g %g\n", buttons.front().point.x(),
                                buttons.front().point.y());
                    held = 0;
                }
            } else {
                held = 0;
            }
            player.Step();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "play_frames: %s\n", e.what());
        return 1;
    }
    return 0;
}
