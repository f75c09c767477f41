#include "office/SlidePictures.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "office/JpegWriter.h"
#include "office/PageRenderer.h"

namespace tevrano::platform {

SlidePictures::SlidePictures(std::string pdfPath, int pageCount, int width, int height, int workers)
    : pdfPath_(std::move(pdfPath)),
      pageCount_(pageCount),
      width_(width),
      height_(height),
      ahead_(2 * std::max(workers, 1)) {
    PageRenderer::PrepareForThreads();
    for (int i = 0; i < std::max(workers, 1); ++i)
        workers_.emplace_back([this] { Work(); });
}

SlidePictures::~SlidePictures() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

int SlidePictures::WorkersFor(int pageCount) {
    int cores = 0;
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        cores = CPU_COUNT(&set);
    if (cores <= 0)
        cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(std::min(cores, pageCount), 1, 64);
}

SlidePictures::Done SlidePictures::Make(PageRenderer& renderer, int index) const {
    Done done;
    try {
        const RgbPicture picture = renderer.Render(index, width_, height_);
        done.jpeg =
            EncodeJpeg(picture.pixels.data(), picture.width, picture.height, picture.stride());
    } catch (...) {
        done.failure = std::current_exception();
    }
    return done;
}

void SlidePictures::Work() {
    std::unique_ptr<PageRenderer> renderer;
    std::exception_ptr openFailure;
    try {
        renderer = std::make_unique<PageRenderer>(pdfPath_);
    } catch (...) {
        openFailure = std::current_exception();
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(
            lock, [&] { return stopping_ || (next_ <= pageCount_ && next_ <= asked_ + ahead_); });
        if (stopping_)
            return;
        const int index = next_++;
        drawing_.push_back(index);
        lock.unlock();
        Done done;
        if (renderer)
            done = Make(*renderer, index);
        else
            done.failure = openFailure;
        lock.lock();
        drawing_.erase(std::find(drawing_.begin(), drawing_.end(), index));
        done_[index] = std::move(done);
        changed_.notify_all();
    }
}

std::string SlidePictures::Take(int index) {
    std::unique_lock lock(mutex_);
    asked_ = std::max(asked_, index);
    const bool coming = index >= next_ ||
                        std::find(drawing_.begin(), drawing_.end(), index) != drawing_.end() ||
                        done_.count(index) != 0;
    if (index > next_ + ahead_ || !coming) {
        // Out of turn (or again): drawn here, and the workers go on from past it.
        if (index >= next_)
            next_ = index + 1;
        lock.unlock();
        changed_.notify_all();
        PageRenderer renderer(pdfPath_);
        Done done = Make(renderer, index);
        if (done.failure)
            std::rethrow_exception(done.failure);
        return std::move(done.jpeg);
    }
    changed_.notify_all();
    changed_.wait(lock, [&] { return done_.count(index) != 0; });
    Done done = std::move(done_[index]);
    done_.erase(index);
    lock.unlock();
    changed_.notify_all();
    if (done.failure)
        std::rethrow_exception(done.failure);
    return std::move(done.jpeg);
}

std::size_t SlidePictures::Pending() {
    std::lock_guard lock(mutex_);
    return done_.size() + drawing_.size();
}

}  // namespace tevrano::platform
