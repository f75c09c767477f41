/*
 * Reads a JPEG through libjpeg into packed RGB bytes and compares colours channel by channel.
 * DecodeJpeg owns the file handle and Decode the libjpeg state. A fatal libjpeg error jumps from
 * OnError back into Decode, which returns false, and DecodeJpeg then hands out an empty image.
 */
#include "JpegDecode.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace tevrano::test {
namespace {

struct ErrorJump {
    // Must stay the first member: OnError receives a pointer to it and casts that to the whole
    // ErrorJump.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void OnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1);
}

bool Decode(std::FILE* f, RgbImage& img) {
    jpeg_decompress_struct cinfo;
    ErrorJump err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnError;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    // Has to come after the header is read, which sets a default, and before decompression starts;
    // the buffer counts on three bytes per pixel.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    img.width = static_cast<int>(cinfo.output_width);
    img.height = static_cast<int>(cinfo.output_height);
    img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row =
            img.rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * img.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

RgbImage DecodeJpeg(const std::string& path) {
    RgbImage img;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return img;
    // A failure midway may leave a size and some rows behind, so the image is reset to width 0.
    if (!Decode(f, img))
        img = RgbImage{};
    std::fclose(f);
    return img;
}

bool Near(const std::array<int, 3>& actual, const std::array<int, 3>& expected, int tolerance) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return false;
    }
    return true;
}

}  // namespace tevrano::test
