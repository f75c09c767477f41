// Benchmark of the player: frames of one converted movie drawn as a video would take them.
//
//   player_bench MOVIE [THREADS]
//   player_bench --raw MOVIE | ffmpeg -f rawvideo -pix_fmt bgra -s WxH -i - ...
//
// The movie plays from its first frame to its end, every halt pressed at once (a hold adds
// no drawing: it is one frame shown longer). Measured, each the best of three runs:
//   open       reading the movie and preparing its shapes
//   step       stepping alone, every frame taken from the player (no drawing)
//   1 thread   stepping and drawing every frame on one thread
//   N threads  one thread stepping, N drawing (a queue of frames between them, in order)
// Prints frames per second of each, and the peak resident memory. With --raw, writes every
// frame in order to standard output as raw BGRA pixels instead, for an encoder to take.
#include <QImage>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/Player.h"

using tevrano::player::FrameRenderer;
using tevrano::player::MoviePlayer;
using tevrano::player::PlayerFrame;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Plays through, calling take(frame) for every step's frame; returns the frames taken.
template <class Take>
long PlayThrough(MoviePlayer& player, Take&& take) {
    long frames = 0;
    for (;;) {
        take(player.Frame());
        ++frames;
        if (player.Ended()) {
            return frames;
        }
        if (player.Halted()) {
            auto buttons = player.Buttons();
            if (buttons.empty()) {
                return frames;
            }
            player.Press(buttons.front().point);
        }
        player.Step();
    }
}

long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// Frames drawn on `threads` threads while this one steps; the queue holds at most a few
// frames a thread, as an encoder's would.
double DrawnOnThreads(const std::string& path, int threads, long& frames) {
    MoviePlayer player = MoviePlayer::Open(path);
    FrameRenderer renderer(player);
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::shared_ptr<const PlayerFrame>> queue;
    bool done = false;
    const size_t limit = static_cast<size_t>(threads) * 4;
    std::vector<std::thread> pool;
    volatile unsigned sink = 0;
    auto start = Clock::now();
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            QImage image(renderer.StageSize(), QImage::Format_ARGB32_Premultiplied);
            for (;;) {
                std::shared_ptr<const PlayerFrame> frame;
                {
                    std::unique_lock<std::mutex> l(lock);
                    changed.wait(l, [&] { return done || !queue.empty(); });
                    if (queue.empty()) {
                        return;
                    }
                    frame = std::move(queue.front());
                    queue.pop_front();
                }
                changed.notify_all();
                renderer.Draw(*frame, image);
                sink = sink + image.constBits()[0];
            }
        });
    }
    frames = PlayThrough(player, [&](std::shared_ptr<const PlayerFrame> f) {
        std::unique_lock<std::mutex> l(lock);
        changed.wait(l, [&] { return queue.size() < limit; });
        queue.push_back(std::move(f));
        changed.notify_all();
    });
    {
        std::lock_guard<std::mutex> l(lock);
        done = true;
    }
    changed.notify_all();
    for (auto& t : pool) {
        t.join();
    }
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: player_bench [--raw] MOVIE [THREADS]\n");
        return 2;
    }
    if (std::string(argv[1]) == "--raw" && argc > 2) {
        MoviePlayer player = MoviePlayer::Open(argv[2]);
        FrameRenderer renderer(player);
        QImage image(renderer.StageSize(), QImage::Format_ARGB32_Premultiplied);
        PlayThrough(player, [&](std::shared_ptr<const PlayerFrame> f) {
            renderer.Draw(*f, image);
            std::fwrite(image.constBits(), 1, static_cast<size_t>(image.sizeInBytes()), stdout);
        });
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::string path = argv[1];
    int threads = argc > 2 ? std::atoi(argv[2])
                           : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    try {
        double open = 1e9, step = 1e9, one = 1e9, many = 1e9;
        long frames = 0;
        for (int run = 0; run < 3; ++run) {
            auto start = Clock::now();
            MoviePlayer player = MoviePlayer::Open(path);
            open = std::min(open, Seconds(start));

            start = Clock::now();
            frames = PlayThrough(player, [](std::shared_ptr<const PlayerFrame>) {});
            step = std::min(step, Seconds(start));

            MoviePlayer again = MoviePlayer::Open(path);
            FrameRenderer renderer(again);
            QImage image(renderer.StageSize(), QImage::Format_ARGB32_Premultiplied);
            start = Clock::now();
            PlayThrough(again,
                        [&](std::shared_ptr<const PlayerFrame> f) { renderer.Draw(*f, image); });
            one = std::min(one, Seconds(start));

            long drawn = 0;
            many = std::min(many, DrawnOnThreads(path, threads, drawn));
        }
        std::printf("movie      %s\n", path.c_str());
        std::printf("frames     %ld (every step through the halts)\n", frames);
        std::printf("open       %.3f s\n", open);
        std::printf("step       %.3f s  %8.0f frames/s\n", step, frames / step);
        std::printf("1 thread   %.3f s  %8.0f frames/s\n", one, frames / one);
        std::printf("%d threads %.3f s  %8.0f frames/s\n", threads, many, frames / many);
        std::printf("peak       %.0f MiB\n", PeakKiB() / 1024.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "player_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
