/*
 * Opens a PDF with poppler and turns its pages into pixel pictures. The constructor loads the
 * document that the other methods then share; Page fetches one page with its size as shown, and
 * PageSize, Render and RenderStretched go through it, so they count pages from 1 and fail alike
 * with PictureError. Render fits the page into an RGB picture of its own making, while
 * RenderStretched scales each axis separately into the caller's buffer. A program that draws on
 * several threads calls PrepareForThreads first.
 */
#include "pictures/PageRenderer.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <poppler/cpp/poppler-toc.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

#include "pictures/PictureError.h"
#include "pictures/PictureFit.h"

namespace tevrano::pictures {
namespace {

// Keeps poppler's own complaints about damaged PDFs off the terminal.
void QuietPoppler() {
    // The error function is global to poppler and renderers may be constructed on several threads,
    // so it is set a single time.
    static std::once_flag once;
    std::call_once(
        once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// Sets up a renderer of slide pictures: antialiased shapes and text, unhinted, on white
// paper, 32-bit ARGB.
void SetUpForSlides(poppler::page_renderer& renderer) {
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_hinting, false);
    renderer.set_paper_color(0xffffffff);
    // The pixel loops below depend on this format: each pixel is one 32-bit word, 0xAARRGGBB in
    // native byte order.
    renderer.set_image_format(poppler::image::format_argb32);
}

std::string SlideText(int index) {
    return "Slide.Export: slide " + std::to_string(index);
}

}  // namespace

void PageRenderer::PrepareForThreads() {
    // A second thread that arrives during the first call waits in call_once until the page is
    // drawn, so it cannot start drawing too early.
    static std::once_flag once;
    std::call_once(once, [] {
        QuietPoppler();
        // One empty page of 1 x 1 point.
        static const char pdf[] =
            "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
            "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
            "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 1 1]>>endobj\n"
            "trailer<</Root 1 0 R>>\n%%EOF\n";
        // The - 1 leaves out the null byte that ends the string literal.
        std::unique_ptr<poppler::document> doc(
            poppler::document::load_from_raw_data(pdf, static_cast<int>(sizeof pdf - 1)));
        std::unique_ptr<poppler::page> page(doc ? doc->create_page(0) : nullptr);
        if (page)
            (void)poppler::page_renderer().render_page(page.get(), 72, 72, 0, 0, 1, 1);
    });
}

PageRenderer::PageRenderer(const std::string& path) {
    // This comes before the load, because loading can already report damage.
    QuietPoppler();
    pdf_.reset(poppler::document::load_from_file(path));
    // A PDF that needs a password still yields a document object, so the null check alone would
    // let it through.
    if (!pdf_ || pdf_->is_locked()) {
        pdf_.reset();
        throw PictureError("the PDF that LibreOffice wrote cannot be read");
    }
}

// Defined here because unique_ptr needs the complete poppler::document to delete it, and the
// header just declares that class.
PageRenderer::~PageRenderer() = default;

// Reads the top-level outline entries in order, without descending into nested ones, and checks
// them by count alone: 12 entries for 12 pages are returned, 11 give an empty list.
std::vector<std::string> PageRenderer::PageNames() const {
    std::vector<std::string> names;
    const std::unique_ptr<poppler::toc> outline(pdf_->create_toc());
    if (!outline || !outline->root())
        return names;
    for (const poppler::toc_item* item : outline->root()->children()) {
        const poppler::byte_array utf8 = item->title().to_utf8();
        names.emplace_back(utf8.begin(), utf8.end());
    }
    if (static_cast<int>(names.size()) != PageCount())
        names.clear();
    return names;
}

int PageRenderer::PageCount() const {
    return pdf_->pages();
}

void PageRenderer::PageSize(int index, double& width, double& height) const {
    (void)Page(index, width, height);
}

// Fetches the page and its size in one step, so that callers can divide by the size: a zero or
// negative one throws before it is returned. The caller owns the page.
std::unique_ptr<poppler::page> PageRenderer::Page(int index, double& width, double& height) const {
    // Callers count from 1, poppler from 0.
    std::unique_ptr<poppler::page> page(pdf_->create_page(index - 1));
    if (!page)
        throw PictureError(SlideText(index) + " cannot be read");
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    width = box.width();
    height = box.height();
    // The crop box is that of the unturned page. A box of 595 x 842 points on a page turned by a
    // quarter is shown as 842 x 595.
    const auto orientation = page->orientation();
    if (orientation == poppler::page::landscape || orientation == poppler::page::seascape)
        std::swap(width, height);
    if (width <= 0 || height <= 0)
        throw PictureError(SlideText(index) + " has no size");
    return page;
}

RgbPicture PageRenderer::Render(int index, int width, int height) const {
    double pageW = 0;
    double pageH = 0;
    const std::unique_ptr<poppler::page> page = Page(index, pageW, pageH);

    // A slide of other proportions than the picture keeps its own, centred on the stage
    // colour; one of the same proportions fills the picture.
    const PixelRect fit = FitRectangle(pageW, pageH, width, height);
    // The two resolutions are worked out separately, so that the page covers the fitted rectangle
    // to the pixel. A 720 x 405 point page in a 640 x 480 picture gets the rectangle 640 x 360 at
    // y = 60, and 64 dpi on both axes.
    poppler::page_renderer renderer;
    SetUpForSlides(renderer);
    poppler::image img =
        renderer.render_page(page.get(), fit.width * 72.0 / pageW, fit.height * 72.0 / pageH, 0, 0,
                             fit.width, fit.height);
    // The copy below walks the image by the size of the rectangle, so an image of another size
    // must not get past this point.
    if (!img.is_valid() || img.width() != fit.width || img.height() != fit.height)
        throw PictureError(SlideText(index) + " cannot be drawn");

    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    const std::size_t rgbStride = picture.stride();
    picture.pixels.resize(rgbStride * height);
    std::vector<unsigned char>& rgb = picture.pixels;
    // The whole picture gets the stage colour first; the page then overwrites its rectangle, and
    // what remains is the border.
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i + 0] = static_cast<unsigned char>(kStageColour >> 16);
        rgb[i + 1] = static_cast<unsigned char>(kStageColour >> 8);
        rgb[i + 2] = static_cast<unsigned char>(kStageColour);
    }
    const char* data = img.const_data();
    // The source rows are stepped by poppler's own row length, which need not equal width * 4.
    const int stride = img.bytes_per_row();
    for (int y = 0; y < fit.height; ++y) {
        const auto* row =
            reinterpret_cast<const unsigned char*>(data + static_cast<std::size_t>(y) * stride);
        unsigned char* out = rgb.data() + (fit.y + static_cast<std::size_t>(y)) * rgbStride +
                             static_cast<std::size_t>(fit.x) * 3;
        for (int x = 0; x < fit.width; ++x) {
            std::uint32_t px;
            // memcpy reads the word without asking for an aligned address; the shifts then pick
            // red, green and blue and drop the alpha.
            std::memcpy(&px, row + x * 4, 4);
            out[x * 3 + 0] = static_cast<unsigned char>(px >> 16);
            out[x * 3 + 1] = static_cast<unsigned char>(px >> 8);
            out[x * 3 + 2] = static_cast<unsigned char>(px);
        }
    }
    return picture;
}

// The caller provides at least `height` rows of `stride` bytes, with `stride` no less than width *
// 4. Rows are written as 32-bit words, so `pixels` and `stride` must keep them aligned to 4 bytes.
// The checks that throw come before the first write, so a failure leaves the buffer as it was.
void PageRenderer::RenderStretched(int index, int width, int height, unsigned char* pixels,
                                   std::size_t stride) const {
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        throw PictureError(SlideText(index) + " cannot be drawn at " + std::to_string(width) +
                           " x " + std::to_string(height) + " pixels");
    }
    double pageW = 0;
    double pageH = 0;
    const std::unique_ptr<poppler::page> page = Page(index, pageW, pageH);
    poppler::page_renderer renderer;
    SetUpForSlides(renderer);
    // Unlike in Render, the resolutions may differ: a 720 x 540 point page drawn at 640 x 360
    // pixels gets 64 dpi across and 48 dpi down.
    const poppler::image img = renderer.render_page(page.get(), width * 72.0 / pageW,
                                                    height * 72.0 / pageH, 0, 0, width, height);
    if (!img.is_valid() || img.width() != width || img.height() != height) {
        throw PictureError(SlideText(index) + " cannot be drawn at " + std::to_string(width) +
                           " x " + std::to_string(height) + " pixels");
    }
    const char* data = img.const_data();
    const auto from = static_cast<std::size_t>(img.bytes_per_row());
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::size_t>(y) * stride);
        std::memcpy(out, data + static_cast<std::size_t>(y) * from,
                    static_cast<std::size_t>(width) * 4);
        // Sets the alpha byte to 0xff and leaves the colour bits alone.
        for (int x = 0; x < width; ++x)
            out[x] |= 0xff000000u;
    }
}

}  // namespace tevrano::pictures
