// The pages of a PDF drawn as slide pictures (poppler). One object holds one open document
// and is used by one thread at a time; threads that draw side by side each open their own.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace poppler {
class document;
class page;
}  // namespace poppler

namespace tevrano::pictures {

// A picture of RGB pixels, 3 bytes each, rows without gaps.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    std::size_t stride() const { return static_cast<std::size_t>(width) * 3; }
};

class PageRenderer {
  public:
    // Opens the PDF at `path`; throws PictureError when it cannot be read
    // (missing, damaged, locked by a password).
    explicit PageRenderer(const std::string& path);
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    // poppler sets up some state that all documents share (the colour profile of its drawing
    // state) the first time any page is drawn, without a lock: two threads drawing their
    // first pages at once free it twice. This draws a tiny page once, on the calling thread;
    // call it before drawing pages side by side.
    static void PrepareForThreads();

    int PageCount() const;
    // The size of page `index` (from 1) as it is shown, in points: its crop box, turned by
    // the page's rotation. Throws PictureError when the page cannot be read or has no
    // size.
    void PageSize(int index, double& width, double& height) const;
    // Page `index` drawn into a picture of exactly `width` x `height` pixels: a page of the
    // picture's proportions fills it; any other keeps its own, centred on the stage colour
    // (FitRectangle). Throws PictureError when it cannot be drawn.
    RgbPicture Render(int index, int width, int height) const;
    // Page `index` stretched over exactly `width` x `height` pixels, whatever its proportions
    // (as `pdftoppm -scale-to-x W -scale-to-y H` draws it), into `pixels`: 4 bytes a pixel,
    // 0xffRRGGBB in native byte order, rows `stride` bytes apart. Throws PictureError when
    // it cannot be drawn (a size beyond 1 to 16384 pixels included).
    void RenderStretched(int index, int width, int height, unsigned char* pixels,
                         std::size_t stride) const;
    // The names that the PDF's outline gives its pages, in UTF-8 and in page order: the
    // office writes a bookmark for every slide, named by the slide's title (or "Slide 3" for
    // a slide without one). Empty when the outline is not one bookmark a page.
    std::vector<std::string> PageNames() const;

  private:
    std::unique_ptr<poppler::page> Page(int index, double& width, double& height) const;
    std::unique_ptr<poppler::document> pdf_;
};

}  // namespace tevrano::pictures
