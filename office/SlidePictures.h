// The pictures of a presentation's slides, drawn and compressed ahead of the exports that
// ask for them by workers side by side.
//
//   SlidePictures pictures(pdfs, 720, 540, SlidePictures::WorkersFor(pdfs->SlideCount()));
//   for (int i = 1; i <= pdfs->SlideCount(); ++i)
//       WritePicture(name(i), pictures.Take(i));   // waits for slide i when it is not done
//
// The slides' pages come from the deck's PDFs (DeckPdfs.h), one of every slide or one for each
// range that an office wrote. Each worker has a PDF document of its own (PageRenderer) and
// takes the lowest slide not yet taken whose PDF is written (or whose range the offices gave
// up: its picture fails with their cause), so that a range's slides are
// drawn as soon as it is there, whichever range comes first. Past the last slide asked for,
// the workers go on only while a few pictures are held, so that the pictures held at any time
// are few, whatever the slide count. A slide asked for out of turn is drawn at once; one asked for
// again is drawn again. The pictures are the bytes that one PageRenderer and EncodeJpeg give,
// whichever worker made them and whichever PDF held the page.
#pragma once

#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "office/DeckPdfs.h"
#include "pictures/PageRenderer.h"

namespace tevrano::office {

class SlidePictures {
  public:
    // Starts `workers` workers (at least one) on the slides of `pdfs` for pictures of
    // `width` x `height` pixels; fewer when no more threads can start, and a PictureError
    // saying why when none can.
    SlidePictures(std::shared_ptr<DeckPdfs> pdfs, int width, int height, int workers);
    // The same on the `pageCount` pages of one PDF.
    SlidePictures(std::string pdfPath, int pageCount, int width, int height, int workers);
    // Stops the workers; a page being drawn is finished first, a worker waiting for a PDF
    // waits no longer.
    ~SlidePictures();
    SlidePictures(const SlidePictures&) = delete;
    SlidePictures& operator=(const SlidePictures&) = delete;

    // How many workers serve `pageCount` pages here: the cores that this process may use
    // (platform/Capacity.h) but those left to `writers` offices that write the deck's PDFs
    // meanwhile, shared with the other decks whose pictures are being drawn at the same time,
    // at most one per page.
    static int WorkersFor(int pageCount, int writers = 0);

    bool Draws(int width, int height) const { return width == width_ && height == height_; }
    // The JPEG picture of slide `index` (from 1). Throws what waiting for its PDF, drawing or
    // compressing it threw.
    std::string Take(int index);
    // How many pictures are held or being made now, that no Take has had yet (for tests).
    std::size_t Pending();

  private:
    struct Done {
        std::string jpeg;
        std::exception_ptr failure;
    };
    // A worker's open PDF.
    struct Renderer {
        std::string pdf;
        std::unique_ptr<pictures::PageRenderer> pages;
    };
    void Work();
    // The lowest slide that no one has taken whose PDF is written, within reach; `waiting`
    // says whether slides within reach wait for their PDFs.
    std::optional<int> NextToDraw(bool& waiting);
    Done Make(Renderer& renderer, int index) const;

    const std::shared_ptr<DeckPdfs> pdfs_;
    const int pageCount_;
    const int width_;
    const int height_;
    const int ahead_;  // how many pictures the workers may hold past the last slide asked for
    std::stop_source stop_;

    std::mutex mutex_;
    std::condition_variable changed_;
    int next_ = 1;   // the lowest slide that no one has taken
    int asked_ = 0;  // the last slide asked for
    std::vector<bool> taken_;
    bool stopping_ = false;
    std::map<int, Done> done_;
    std::vector<int> drawing_;
    std::vector<std::thread> workers_;
};

}  // namespace tevrano::office
