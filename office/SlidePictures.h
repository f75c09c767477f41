// The pictures of a presentation's slides, drawn and compressed ahead of the exports that
// ask for them by workers side by side.
//
//   SlidePictures pictures(pdfPath, pageCount, 720, 540, SlidePictures::WorkersFor(pageCount));
//   for (int i = 1; i <= pageCount; ++i)
//       WritePicture(name(i), pictures.Take(i));   // waits for page i when it is not done
//
// Each worker has a PDF document of its own (PageRenderer) and takes the next page not yet
// taken, in ascending order; it stays at most a few pages ahead of the last page asked for,
// so that the pictures held at any time are few, whatever the page count. A page that is asked
// for out of turn is drawn at once; one asked for again is drawn again. The pictures are the
// bytes that one PageRenderer and EncodeJpeg give, whichever worker made them.
#pragma once

#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tevrano::platform {

class SlidePictures {
  public:
    // Starts `workers` workers (at least one) on the PDF at `pdfPath` for pictures of
    // `width` x `height` pixels.
    SlidePictures(std::string pdfPath, int pageCount, int width, int height, int workers);
    // Stops the workers; a page being drawn is finished first.
    ~SlidePictures();
    SlidePictures(const SlidePictures&) = delete;
    SlidePictures& operator=(const SlidePictures&) = delete;

    // How many workers serve `pageCount` pages here: one per core that this process may run
    // on, at most one per page.
    static int WorkersFor(int pageCount);

    bool Draws(int width, int height) const { return width == width_ && height == height_; }
    // The JPEG picture of page `index` (from 1). Throws what drawing or compressing it threw.
    std::string Take(int index);
    // How many pictures are held or being made now, that no Take has had yet (for tests).
    std::size_t Pending();

  private:
    struct Done {
        std::string jpeg;
        std::exception_ptr failure;
    };
    void Work();
    Done Make(class PageRenderer& renderer, int index) const;

    const std::string pdfPath_;
    const int pageCount_;
    const int width_;
    const int height_;
    const int ahead_;  // how many pages past the last one asked for the workers may take

    std::mutex mutex_;
    std::condition_variable changed_;
    int next_ = 1;   // the next page a worker takes
    int asked_ = 0;  // the last page asked for
    bool stopping_ = false;
    std::map<int, Done> done_;
    std::vector<int> drawing_;
    std::vector<std::thread> workers_;
};

}  // namespace tevrano::platform
