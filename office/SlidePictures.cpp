/*
 * Turns the slides of a deck into JPEG bytes on worker threads, ahead of the caller that collects
 * them. A worker picks a slide under mutex_, marks it in taken_, draws it with the lock released
 * and leaves the picture or the exception in done_. Take removes the result from there, or draws
 * the slide itself when waiting for a worker makes no sense. changed_ serves both directions:
 * workers announce finished pictures, and Take announces that the workers may reach further.
 */
#include "office/SlidePictures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "pictures/JpegWriter.h"
#include "pictures/PictureError.h"
#include "platform/Capacity.h"
#include "support/Threads.h"

namespace tevrano::office {
namespace {

// How many decks have their pictures drawn now, in this process.
std::atomic<int> drawing{0};
// How many pictures of a deck in ranges may wait for their turn (some 60 KB each).
constexpr int kAheadInRanges = 64;

}  // namespace

// taken_ has one entry more than there are slides, so that it is indexed by slide number from 1.
// With 4 workers, ahead_ is 8 for a single PDF and 64 for ranges.
SlidePictures::SlidePictures(std::shared_ptr<DeckPdfs> pdfs, int width, int height, int workers)
    : pdfs_(std::move(pdfs)),
      pageCount_(pdfs_->SlideCount()),
      width_(width),
      height_(height),
      // Slides that come in ranges may be drawn further ahead, while the ranges before them are
      // still being written.
      ahead_(pdfs_->InRanges() ? std::max(2 * std::max(workers, 1), kAheadInRanges)
                               : 2 * std::max(workers, 1)),
      taken_(static_cast<std::size_t>(std::max(pageCount_, 0)) + 1, false) {
    pictures::PageRenderer::PrepareForThreads();
    for (int i = 0; i < std::max(workers, 1); ++i) {
        try {
            workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error& e) {
            // Throwing is possible only while no thread runs: the destructor, which joins them,
            // does not run for an object whose constructor failed.
            if (workers_.empty())
                throw pictures::PictureError(
                    support::ThreadStartFailure("to draw the pictures of the slides", e));
            break;  // fewer workers draw them
        }
    }
    // Raised last, so that a failed constructor leaves no count behind that no destructor takes
    // back.
    ++drawing;
}

SlidePictures::SlidePictures(std::string pdfPath, int pageCount, int width, int height, int workers)
    : SlidePictures(SinglePdf(std::move(pdfPath), pageCount), width, height, workers) {}

// stopping_ is set under the mutex, so that a worker about to wait cannot miss the notification.
// The stop request reaches workers inside pdfs_->Page, which do not wait on changed_. The joins
// come before the members that the workers use are destroyed.
SlidePictures::~SlidePictures() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.request_stop();
    changed_.notify_all();
    for (std::thread& t : workers_)
        t.join();
    --drawing;
}

int SlidePictures::WorkersFor(int pageCount, int writers) {
    // The deck asking is not counted in drawing yet, hence the 1 added. With 16 cores, 2 writers
    // and one other deck, this gives 14 / 2 = 7 workers, or 5 for a deck of 5 pages.
    const int cores =
        std::max(platform::ProcessCapacity().cores - writers, 1) / (drawing.load() + 1);
    return std::clamp(std::min(cores, pageCount), 1, 64);
}

// Runs without mutex_. An exception is kept in the result, as one that left a worker's thread
// would end the process; Take throws it to its caller.
SlidePictures::Done SlidePictures::Make(Renderer& renderer, int index) const {
    Done done;
    try {
        const PdfPage where = pdfs_->Page(index, stop_.get_token());
        if (!renderer.pages || renderer.pdf != where.pdf) {
            // The old document is let go before the next is opened. If opening throws, pages stays
            // empty, so the next call opens a PDF again whatever renderer.pdf still names.
            renderer.pages.reset();
            renderer.pages = std::make_unique<pictures::PageRenderer>(where.pdf);
            renderer.pdf = where.pdf;
        }
        const pictures::RgbPicture picture = renderer.pages->Render(where.page, width_, height_);
        done.jpeg = pictures::EncodeJpeg(picture.pixels.data(), picture.width, picture.height,
                                         picture.stride());
    } catch (...) {
        done.failure = std::current_exception();
    }
    return done;
}

// Needs mutex_ held. With ahead_ 8, asked_ 3 and eight pictures held, slides up to 3 may still be
// picked, but slide 4 may not.
std::optional<int> SlidePictures::NextToDraw(bool& waiting) {
    waiting = false;
    while (next_ <= pageCount_ && taken_[static_cast<std::size_t>(next_)])
        ++next_;
    const int held = static_cast<int>(done_.size() + drawing_.size());
    for (int i = next_; i <= pageCount_; ++i) {
        if (taken_[static_cast<std::size_t>(i)])
            continue;
        // Past the last slide asked for, only while few pictures are held.
        if (i > asked_ && held >= ahead_)
            break;
        if (pdfs_->Settled(i))
            return i;
        waiting = true;  // its PDF is still being written
    }
    return std::nullopt;
}

void SlidePictures::Work() {
    Renderer renderer;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_)
            return;
        bool waiting = false;
        const std::optional<int> index = NextToDraw(waiting);
        // A PDF that becomes ready does not signal changed_, so waiting for one needs a time
        // limit; otherwise a notification from Take, a worker or the destructor is enough.
        if (!index) {
            // Slides whose PDFs are still being written are looked at again shortly.
            if (waiting)
                changed_.wait_for(lock, std::chrono::milliseconds(10));
            else
                changed_.wait(lock);
            continue;
        }
        taken_[static_cast<std::size_t>(*index)] = true;
        drawing_.push_back(*index);
        lock.unlock();
        Done done = Make(renderer, *index);
        lock.lock();
        // Moved from drawing_ to done_ under one lock, so that Take cannot find a taken slide in
        // neither and draw it a second time.
        drawing_.erase(std::find(drawing_.begin(), drawing_.end(), *index));
        done_[*index] = std::move(done);
        changed_.notify_all();
    }
}

std::string SlidePictures::Take(int index) {
    std::unique_lock lock(mutex_);
    // Raised before any waiting: the limit on held pictures does not apply up to asked_, so a
    // worker may pick this slide even when ahead_ pictures are held.
    asked_ = std::max(asked_, index);
    const bool inRange = index >= 1 && index <= pageCount_;
    const bool coming =
        inRange && (!taken_[static_cast<std::size_t>(index)] ||
                    std::find(drawing_.begin(), drawing_.end(), index) != drawing_.end() ||
                    done_.count(index) != 0);
    // With next_ 1 and ahead_ 8, slide 9 is waited for and slide 10 is drawn here.
    if (!coming || index > next_ + ahead_) {
        // Out of turn (or again): drawn here; the workers go on with the others.
        if (inRange)
            taken_[static_cast<std::size_t>(index)] = true;
        lock.unlock();
        changed_.notify_all();
        Renderer renderer;
        Done done = Make(renderer, index);
        if (done.failure)
            std::rethrow_exception(done.failure);
        return std::move(done.jpeg);
    }
    changed_.notify_all();
    changed_.wait(lock, [&] { return done_.count(index) != 0; });
    Done done = std::move(done_[index]);
    // taken_ stays set, so a later Take of this slide draws it anew. The place freed here may let
    // a waiting worker go on.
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

}  // namespace tevrano::office
