#include "video/VideoRecorder.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "player/Player.h"
#include "support/Threads.h"
#include "swf/reader.h"

namespace tevrano::video {
namespace {

using player::MoviePlayer;
using player::PlayerError;
using player::PlayerFrame;

// The bytes that the frames being drawn and converted may take at once, about.
constexpr double kFramesInFlight = 384.0 * 1024 * 1024;
// Frames of more pixels than 1440p's (2160p) are encoded and drawn on two threads each: the
// encoder holds a few dozen frames for every thread of its own, and that many large frames
// would not fit in a gigabyte.
constexpr double kLargeFrame = 2560.0 * 1440;
constexpr int kLargeFrameThreads = 2;
constexpr int kLargeFrameLookahead = 5;
// Frames of at most 720p's pixels are encoded in parts side by side, one for every
// kCoresPerPart cores (at most kMostAutoParts), when each part has kShortestPart frames:
// x264's frame threads wait on each other's rows, and a frame 720 pixels high keeps no more
// than about eight of them at work.
constexpr double kPartsFrame = 1280.0 * 720;
constexpr int kCoresPerPart = 5;
constexpr int kMostAutoParts = 3;
constexpr std::size_t kShortestPart = 200;
// A later part starts after a hold at least this long: its encoder's first frames are
// reordered (B-frames) and time-stamped up to a few frames before their start, which must
// come after the last frame of the part before.
constexpr double kLongestReorder = 1.0;  // seconds

// A frame of the video as the first pass lays it out.
struct PlannedFrame {
    std::int64_t step = 0;   // the step whose picture it shows
    std::int64_t start = 0;  // ticks
    std::int64_t duration = 0;
    bool hold = false;
};

struct Press {
    std::int64_t step = 0;  // pressed after this step's frame, before the next step
    QPointF point;
};

struct Plan {
    int ticksPerSecond = 0;
    std::vector<PlannedFrame> frames;
    std::vector<Press> presses;
    std::vector<VideoChapter> chapters;
    std::int64_t steps = 0;
};

std::shared_ptr<const swf::Movie> ReadMovie(const std::string& path) {
    try {
        return swf::readMovieFile(path).movie;
    } catch (const swf::Error& e) {
        throw PlayerError(e.what());
    }
}

MoviePlayer PlayerOf(const std::shared_ptr<const swf::Movie>& movie, const std::string& path) {
    try {
        return MoviePlayer(movie);
    } catch (const PlayerError& e) {
        throw PlayerError(path + ": " + e.what());
    }
}

// A player that draws the video's frames: the movie with the settings' pictures in place of
// its own.
MoviePlayer DrawingPlayerOf(const std::shared_ptr<const swf::Movie>& movie,
                            const RecordingSettings& settings) {
    MoviePlayer player = PlayerOf(movie, settings.moviePath);
    for (std::size_t i = 0; i < settings.pictures.size(); ++i) {
        if (static_cast<int>(i) < player.PictureCount())
            player.ReplacePicture(static_cast<int>(i), settings.pictures[i]);
    }
    return player;
}

// Ticks that count the movie's frames and holds in milliseconds exactly where its frame rate
// is a whole number (31 000 a second at 31 frames); 90 000 a second otherwise.
int TicksPerSecondFor(double rate) {
    const double whole = std::round(rate);
    if (std::abs(rate - whole) < 1e-9 && whole >= 1 && whole <= 1000)
        return static_cast<int>(whole) * 1000;
    return 90000;
}

std::string TitleOf(const RecordingSettings& settings, std::size_t i) {
    return i < settings.slideTitles.size() ? settings.slideTitles[i]
                                           : "Slide " + std::to_string(i + 1);
}

// Whether two looks of frames (of one size, 32-bit) show the same: no channel of any pixel
// apart by more than the noise of two compressed pictures of the same content.
bool LookAlike(const QImage& a, const QImage& b) {
    constexpr int kNoise = 2;
    if (a.size() != b.size() || a.depth() != 32 || b.depth() != 32)
        return false;
    const auto bytes = static_cast<std::size_t>(a.width()) * 4;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        // Most rows of two looks are the same to the byte.
        if (std::memcmp(p, q, bytes) == 0)
            continue;
        for (std::size_t i = 0; i < bytes; ++i) {
            if (std::abs(p[i] - q[i]) > kNoise)
                return false;
        }
    }
    return true;
}

// Frames drawn and converted on worker threads, handed back in order.
class Drawing {
  public:
    Drawing(const MoviePlayer& player, const player::FrameView& view, int threads,
            std::size_t window)
        : renderer_(player, view), window_(window) {
        const QSize size = renderer_.StageSize();
        for (int i = 0; i < std::max(threads, 1); ++i) {
            try {
                workers_.emplace_back([this, size] { Work(size); });
            } catch (const std::system_error& e) {
                if (workers_.empty())
                    throw VideoError(support::ThreadStartFailure("to draw the video's frames", e));
                break;  // fewer threads draw them
            }
        }
    }
    ~Drawing() {
        {
            std::lock_guard hold(mutex_);
            closing_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    // Waits while the window of frames in flight is full. Rethrows a worker's failure.
    void Submit(std::int64_t index, std::shared_ptr<const PlayerFrame> frame, bool keepImage) {
        std::unique_lock hold(mutex_);
        room_.wait(hold, [&] { return failure_ || jobs_.size() + busy_ + done_.size() < window_; });
        if (failure_)
            std::rethrow_exception(failure_);
        jobs_.push_back({index, std::move(frame), keepImage});
        wake_.notify_one();
    }

    struct Done {
        VideoPicture picture;
        QImage image;  // kept when asked
    };
    // The frame `index`, once drawn. Rethrows a worker's failure.
    Done Take(std::int64_t index) {
        std::unique_lock hold(mutex_);
        ready_.wait(hold, [&] { return failure_ || done_.count(index) > 0; });
        if (failure_)
            std::rethrow_exception(failure_);
        Done d = std::move(done_.at(index));
        done_.erase(index);
        room_.notify_all();
        return d;
    }

  private:
    struct Job {
        std::int64_t index;
        std::shared_ptr<const PlayerFrame> frame;
        bool keepImage;
    };

    void Work(QSize size) {
        try {
            VideoPictureMaker maker(size.width(), size.height());
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            for (;;) {
                Job job;
                {
                    std::unique_lock hold(mutex_);
                    wake_.wait(hold, [&] { return closing_ || !jobs_.empty(); });
                    if (closing_)
                        return;
                    job = std::move(jobs_.front());
                    jobs_.pop_front();
                    ++busy_;
                }
                renderer_.Draw(*job.frame, image);
                job.frame.reset();
                Done d{maker.Make(image), job.keepImage ? image.copy() : QImage()};
                {
                    std::lock_guard hold(mutex_);
                    --busy_;
                    done_.emplace(job.index, std::move(d));
                }
                ready_.notify_all();
            }
        } catch (...) {
            {
                std::lock_guard hold(mutex_);
                if (!failure_)
                    failure_ = std::current_exception();
            }
            ready_.notify_all();
            room_.notify_all();
        }
    }

    player::FrameRenderer renderer_;
    std::size_t window_;
    std::mutex mutex_;
    std::condition_variable wake_;   // a job came, or the end
    std::condition_variable ready_;  // a frame was drawn
    std::condition_variable room_;   // a frame was taken
    std::deque<Job> jobs_;
    std::size_t busy_ = 0;
    std::map<std::int64_t, Done> done_;
    std::exception_ptr failure_;
    bool closing_ = false;
    std::vector<std::thread> workers_;
};

// Steps through the movie once, pressing at every halt, and lays out the video. How the
// frames look (to find steps that change nothing the frame shows) is drawn on `threads`
// threads meanwhile, a window of frames ahead of the layout.
Plan LayOut(MoviePlayer& player, const RecordingSettings& settings, int threads,
            const std::stop_token& stop) {
    Plan plan;
    const double rate = player.FrameRate();
    plan.ticksPerSecond = TicksPerSecondFor(rate);
    const auto holdTicks =
        static_cast<std::int64_t>(std::llround(settings.holdSeconds * plan.ticksPerSecond));
    const std::size_t wanted = settings.slideTitles.size();
    // Frames of 1 / rate seconds so far (still steps past the cut left out), and the holds.
    std::int64_t moving = 0;
    std::int64_t holds = 0;
    const auto now = [&] {
        return static_cast<std::int64_t>(
                   std::llround(double(moving) * plan.ticksPerSecond / rate)) +
               holds * holdTicks;
    };
    // Steps of one still frame that count: all of them, or those within the longest still.
    const std::int64_t stillSteps =
        settings.longestStill > 0
            ? std::max<std::int64_t>(
                  1, static_cast<std::int64_t>(std::floor(settings.longestStill * rate + 1e-9)))
            : std::numeric_limits<std::int64_t>::max();
    std::optional<Drawing> looks;
    const auto window = static_cast<std::size_t>(2 * threads + 2);
    if (settings.longestStill > 0) {
        player::FrameView small = settings.view;
        const QSize size = player::FrameRenderer(player, settings.view).StageSize();
        small.size = QSize(std::max(1, size.width() / 4), std::max(1, size.height() / 4));
        looks.emplace(player, small, threads, window);
    }

    // The steps as they were played, laid out in order once their looks are drawn.
    struct Played {
        std::int64_t step = 0;
        bool hold = false;
        bool changed = false;  // a new picture (or the first after a hold)
        std::int64_t look = -1;
    };
    std::deque<Played> pending;
    std::int64_t looksAsked = 0;
    std::int64_t looksTaken = 0;
    QImage lastLook;
    std::int64_t stepsInFrame = 0;
    const auto layOut = [&](const Played& p) {
        if (p.hold) {
            const std::int64_t start = now();
            plan.frames.push_back({p.step, start, holdTicks, true});
            const std::int64_t chapterStart = plan.chapters.empty() ? 0 : plan.chapters.back().end;
            plan.chapters.push_back(
                {TitleOf(settings, plan.chapters.size()), chapterStart, start + holdTicks});
            ++holds;
            lastLook = QImage();
            return;
        }
        bool same = !p.changed;
        if (p.look >= 0) {
            QImage look = looks->Take(p.look).image;
            ++looksTaken;
            same = !lastLook.isNull() && LookAlike(look, lastLook);
            lastLook = std::move(look);
        }
        // A step that shows the same picture lengthens the frame before it.
        if (!same) {
            plan.frames.push_back({p.step, now(), 0, false});
            stepsInFrame = 0;
        }
        if (stepsInFrame++ < stillSteps)
            ++moving;
    };
    // Lays out what is pending while the window of looks is full (or all of it).
    const auto settle = [&](bool all) {
        while (!pending.empty() &&
               (all || looksAsked - looksTaken >= static_cast<std::int64_t>(window) - 1)) {
            layOut(pending.front());
            pending.pop_front();
        }
    };

    std::int64_t sinceHalt = 0;
    std::int64_t halts = 0;
    std::shared_ptr<const PlayerFrame> last;
    for (std::int64_t step = 0;; ++step) {
        if (stop.stop_requested())
            throw VideoStopped();
        const std::shared_ptr<const PlayerFrame> frame = player.Frame();
        if (player.Halted()) {
            pending.push_back({step, true, false, -1});
            ++halts;
            sinceHalt = 0;
            last.reset();
            const auto buttons = player.Buttons();
            if ((wanted > 0 && static_cast<std::size_t>(halts) == wanted) || player.Ended() ||
                buttons.empty()) {
                plan.steps = step + 1;
                break;
            }
            plan.presses.push_back({step, buttons.front().point});
            player.Press(buttons.front().point);
        } else {
            // Back at its first frame after its last: the movie is over before this step.
            if (player.Ended() && step > 0 && player.FrameNumber() == 1) {
                plan.steps = step;
                break;
            }
            const bool changed = !last || !frame->SamePicture(*last, settings.view.buttons);
            Played p{step, false, changed, -1};
            if (changed && looks) {
                settle(false);
                looks->Submit(looksAsked, frame, true);
                p.look = looksAsked++;
            }
            pending.push_back(p);
            last = frame;
            if (player.Ended()) {
                plan.steps = step + 1;
                break;
            }
            if (++sinceHalt > kLongestWithoutHalt) {
                throw VideoError("The movie did not halt within " +
                                 std::to_string(kLongestWithoutHalt) + " frames");
            }
        }
        player.Step();
    }
    settle(true);
    // A moving frame lasts until the next frame starts, the last one until the time ends.
    const std::int64_t end = now();
    for (std::size_t i = 0; i < plan.frames.size(); ++i) {
        PlannedFrame& f = plan.frames[i];
        if (!f.hold)
            f.duration = (i + 1 < plan.frames.size() ? plan.frames[i + 1].start : end) - f.start;
    }
    return plan;
}

// The first frames of the later parts of `parts`: each the one after the hold nearest its
// share of the frames, of a hold long enough (kLongestReorder), each part of at least
// `shortest` frames; fewer where there are no such holds.
std::vector<std::size_t> PartStarts(const Plan& plan, int parts, std::size_t shortest) {
    const std::size_t count = plan.frames.size();
    const auto longEnough =
        static_cast<std::int64_t>(std::ceil(kLongestReorder * plan.ticksPerSecond));
    std::vector<std::size_t> starts;
    for (int k = 1; k < parts; ++k) {
        const std::size_t share =
            count * static_cast<std::size_t>(k) / static_cast<std::size_t>(parts);
        const std::size_t after = starts.empty() ? 0 : starts.back();
        std::optional<std::size_t> best;
        const auto off = [&](std::size_t at) { return at > share ? at - share : share - at; };
        for (std::size_t i = after; i + 1 < count; ++i) {
            const PlannedFrame& f = plan.frames[i];
            const std::size_t start = i + 1;
            if (!f.hold || f.duration < longEnough || start - after < shortest ||
                count - start < shortest)
                continue;
            if (!best || off(start) < off(*best))
                best = start;
        }
        if (!best)
            break;
        starts.push_back(*best);
    }
    return starts;
}

// Frames [from, to) of the plan played on `player` (which has not stepped yet), drawn on
// `threads` threads, each handed to `take` in order; the frame held at the first halt kept
// for the poster when `poster`.
void PlayPart(MoviePlayer& player, const player::FrameView& view, const Plan& plan,
              std::size_t from, std::size_t to, int threads, bool poster,
              const std::function<bool()>& stopped,
              const std::function<void(std::size_t, Drawing::Done)>& take) {
    Drawing drawing(player, view, threads, static_cast<std::size_t>(2 * threads + 2));
    // Steps as the first pass did and hands each frame's picture to the drawing threads.
    std::size_t nextFrame = from;
    std::size_t nextPress = 0;
    std::int64_t step = 0;
    bool firstHold = poster;
    const auto submitUpTo = [&](std::size_t limit) {
        while (nextFrame < limit) {
            const PlannedFrame& f = plan.frames[nextFrame];
            while (step < f.step) {
                if (nextPress < plan.presses.size() && plan.presses[nextPress].step == step) {
                    player.Press(plan.presses[nextPress].point);
                    ++nextPress;
                }
                player.Step();
                ++step;
            }
            if (f.hold != player.Halted())
                throw VideoError("The movie played differently the second time, at frame " +
                                 std::to_string(step + 1));
            drawing.Submit(static_cast<std::int64_t>(nextFrame), player.Frame(),
                           f.hold && firstHold);
            firstHold = firstHold && !f.hold;
            ++nextFrame;
        }
    };
    const std::size_t ahead = static_cast<std::size_t>(2 * threads);
    for (std::size_t i = from; i < to; ++i) {
        if (stopped())
            throw VideoStopped();
        submitUpTo(std::min(to, i + 1 + ahead));
        take(i, drawing.Take(static_cast<std::int64_t>(i)));
    }
}

}  // namespace

void CheckHold(double seconds) {
    if (!(seconds >= kShortestHold && seconds <= kLongestHold)) {
        char text[96];
        std::snprintf(text, sizeof text, "A slide is held for %g to %g seconds, not %g",
                      kShortestHold, kLongestHold, seconds);
        throw VideoError(text);
    }
}

Recording RecordVideo(const RecordingSettings& settings,
                      const std::function<void(std::int64_t, std::int64_t)>& progress,
                      std::stop_token stop) {
    CheckHold(settings.holdSeconds);
    const std::optional<VideoFormat> format = VideoFormatForPath(settings.videoPath);
    if (!format)
        throw VideoError("A video is an .mp4 or a .webm file: '" + settings.videoPath + "'");
    RequireVideoEncoder(*format);

    const std::shared_ptr<const swf::Movie> movie =
        settings.movie ? settings.movie : ReadMovie(settings.moviePath);
    int threads = settings.drawingThreads > 0
                      ? settings.drawingThreads
                      : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    std::optional<MoviePlayer> first(PlayerOf(movie, settings.moviePath));
    const QSize size = player::FrameRenderer(*first, settings.view).StageSize();
    const bool large = double(size.width()) * size.height() > kLargeFrame;
    if (large)
        threads = std::min(threads, kLargeFrameThreads);

    VideoSettings videoSettings{settings.videoPath,
                                *format,
                                size.width(),
                                size.height(),
                                TicksPerSecondFor(first->FrameRate()),
                                {}};
    // x264's own choice (one and a half threads a core) leaves no core to the drawing threads,
    // which feed it a good part of the work: with the drawing on every core as well, a fifth
    // fewer threads encode faster, and hold fewer frames.
    videoSettings.threads = large ? kLargeFrameThreads : threads - threads / 5;
    // Each frame x264 holds for its look ahead takes 18 MiB at 2160p: half veryfast's ten
    // frames keep a gigabyte enough for the rest (a slideshow barely changes between frames, so
    // a shorter look ahead hardly shares out the bits otherwise).
    if (large)
        videoSettings.lookahead = kLargeFrameLookahead;
    // Parts side by side (PartStarts tells where the movie can be split), the encoders' threads
    // shared out between them.
    const bool small = double(size.width()) * size.height() <= kPartsFrame;
    const int parts = *format != VideoFormat::Mp4H264 ? 1
                      : settings.parts > 0            ? std::min(settings.parts, kMostParts)
                      : small ? std::clamp(threads / kCoresPerPart, 1, kMostAutoParts)
                              : 1;
    videoSettings.parts = parts;
    videoSettings.threads = std::max(1, videoSettings.threads / parts);
    // The encoder opens, and the player that draws the frames is made, while the first player
    // lays out the video.
    std::unique_ptr<VideoEncoder> encoder;
    std::optional<MoviePlayer> drawn;
    Plan plan;
    {
        const auto open = [&] {
            encoder = std::make_unique<VideoEncoder>(videoSettings);
            drawn.emplace(DrawingPlayerOf(movie, settings));
        };
        // On a thread of its own (waited for when the layout fails); where none can start,
        // after the layout.
        std::future<void> opening;
        try {
            opening = std::async(std::launch::async, open);
        } catch (const std::system_error&) {
        }
        plan = LayOut(*first, settings, threads, stop);
        if (opening.valid())
            opening.get();
        else
            open();
    }
    first.reset();  // with the pictures it holds, before the frames are drawn
    MoviePlayer& player = *drawn;

    // A slide's notes are its captions through its chapter.
    std::vector<VideoCaption> captions;
    for (std::size_t i = 0; i < plan.chapters.size() && i < settings.slideNotes.size(); ++i) {
        if (!settings.slideNotes[i].empty())
            captions.push_back(
                {settings.slideNotes[i], plan.chapters[i].start, plan.chapters[i].end});
    }
    encoder->SetTimeline(plan.chapters, std::move(captions));

    Recording recording;
    recording.width = size.width();
    recording.height = size.height();
    recording.background = player.Background();
    recording.steps = plan.steps;
    recording.frames = static_cast<std::int64_t>(plan.frames.size());
    const PlannedFrame& lastFrame = plan.frames.back();
    recording.seconds = double(lastFrame.start + lastFrame.duration) / plan.ticksPerSecond;
    for (const VideoChapter& c : plan.chapters) {
        recording.slides.push_back(
            {c.title, double(c.start) / plan.ticksPerSecond, double(c.end) / plan.ticksPerSecond});
    }

    // A thread holds about nine bytes a pixel in flight (its frame, its converted picture
    // and two in the window): within kFramesInFlight, large frames are drawn on fewer.
    const double perThread = 9.0 * size.width() * size.height();
    threads = std::min(threads, std::max(2, static_cast<int>(kFramesInFlight / perThread)));

    const auto total = static_cast<std::int64_t>(plan.frames.size());
    const auto timingOf = [&](std::size_t i) {
        const PlannedFrame& f = plan.frames[i];
        return VideoFrameTiming{f.start, f.duration, f.hold, f.hold};
    };
    const auto takeFirst = [&](std::size_t i, Drawing::Done done) {
        if (!done.image.isNull())
            recording.firstHold = std::move(done.image);
        encoder->Add(std::move(done.picture), timingOf(i));
    };
    const std::vector<std::size_t> starts =
        PartStarts(plan, encoder->Parts(), settings.parts == 0 ? kShortestPart : std::size_t{1});
    // The later parts (none for a video of one part) each on a thread of its own, with a
    // player and drawing threads of its own; their progress is told here, with the first
    // part's.
    std::vector<std::int64_t> times;
    for (std::size_t start : starts)
        times.push_back(plan.frames[start].start);
    encoder->SplitAt(times);
    const int count = static_cast<int>(starts.size()) + 1;
    const auto from = [&](int part) { return part == 0 ? 0 : starts[part - 1]; };
    const auto to = [&](int part) { return part + 1 < count ? starts[part] : plan.frames.size(); };
    const auto drawers = [&](int part) {
        return std::max(1, threads / count + (part < threads % count ? 1 : 0));
    };
    std::stop_source abandon;
    std::mutex mutex;
    std::condition_variable moved;
    std::int64_t done = 0;  // frames encoded, of every part
    std::int64_t told = 0;
    int ended = 0;        // later parts that ended
    bool failed = false;  // one of them before its last frame
    const auto tell = [&] {
        std::int64_t now = 0;
        {
            std::lock_guard lock(mutex);
            now = done;
        }
        if (progress && now > told) {
            told = now;
            progress(now, total);
        }
    };
    const auto later = [&](int part) {
        try {
            MoviePlayer own = DrawingPlayerOf(movie, settings);
            PlayPart(
                own, settings.view, plan, from(part), to(part), drawers(part), false,
                [&] { return stop.stop_requested() || abandon.stop_requested(); },
                [&](std::size_t i, Drawing::Done d) {
                    encoder->AddToPart(part, std::move(d.picture), timingOf(i));
                    std::lock_guard lock(mutex);
                    ++done;
                    moved.notify_all();
                });
        } catch (...) {
            {
                std::lock_guard lock(mutex);
                ++ended;
                failed = true;
            }
            moved.notify_all();
            throw;
        }
        std::lock_guard lock(mutex);
        ++ended;
        moved.notify_all();
    };
    std::vector<std::future<void>> running;
    const auto waitForAll = [&] {
        for (std::future<void>& f : running)
            f.wait();
    };
    // What a later part threw: a failure of its own before a stop that another's caused.
    const auto rethrowLater = [&] {
        std::exception_ptr stopped;
        std::exception_ptr own;
        for (std::future<void>& f : running) {
            try {
                f.get();
            } catch (const VideoStopped&) {
                if (!stopped)
                    stopped = std::current_exception();
            } catch (...) {
                if (!own)
                    own = std::current_exception();
            }
        }
        if (own)
            std::rethrow_exception(own);
        if (stopped)
            std::rethrow_exception(stopped);
    };
    try {
        for (int part = 1; part < count; ++part)
            running.push_back(std::async(std::launch::async, later, part));
    } catch (const std::system_error& e) {
        abandon.request_stop();
        waitForAll();
        throw VideoError(support::ThreadStartFailure("to encode a part of the video", e));
    }
    try {
        PlayPart(
            player, settings.view, plan, 0, to(0), drawers(0), true,
            [&] {
                // A later part that failed ends the first: its failure is the video's.
                std::lock_guard lock(mutex);
                return stop.stop_requested() || failed;
            },
            [&](std::size_t i, Drawing::Done d) {
                takeFirst(i, std::move(d));
                {
                    std::lock_guard lock(mutex);
                    ++done;
                }
                tell();
            });
    } catch (...) {
        // Ended by a later part's failure (its own stop then) or for a reason of its own,
        // which the later parts' stops must not hide.
        bool laterFailed = false;
        {
            std::lock_guard lock(mutex);
            laterFailed = failed;
        }
        abandon.request_stop();
        waitForAll();
        if (laterFailed)
            rethrowLater();
        throw;
    }
    try {
        for (;;) {
            std::unique_lock lock(mutex);
            moved.wait(lock, [&] { return ended == count - 1 || failed || done > told; });
            const bool over = ended == count - 1 || failed;
            lock.unlock();
            tell();
            if (over)
                break;
        }
    } catch (...) {
        // What the progress threw ends the later parts too.
        abandon.request_stop();
        waitForAll();
        throw;
    }
    abandon.request_stop();  // the others, should one have failed
    waitForAll();
    rethrowLater();
    if (stop.stop_requested())
        throw VideoStopped();
    if (settings.beforeLanding)
        settings.beforeLanding(recording.slides);
    encoder->Finish();
    recording.bytes = encoder->BytesWritten();
    return recording;
}

}  // namespace tevrano::video
