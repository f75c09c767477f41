/*
 * Compresses rows of RGB pixels in memory with libjpeg and puts the finished bytes on disk.
 * WriteJpeg runs EncodeJpeg before WritePicture, so a failed compression leaves the file at the
 * path untouched. Errors from libjpeg arrive by long jump in Compress, leave it as text and become
 * a PictureError in EncodeJpeg.
 */
#include "pictures/JpegWriter.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "pictures/PictureError.h"
#include "support/FileSystem.h"
#include "support/ReplaceFile.h"

namespace tevrano::pictures {
namespace {

struct JpegError {
    // Must stay the first member: JpegErrorExit casts libjpeg's pointer to it into a pointer to
    // the whole struct.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

// Takes the place of libjpeg's own handler, which ends the process. It must not return, because
// libjpeg cannot go on after a fatal error.
void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->text);
    std::longjmp(err->jump, 1);
}

// Compresses into a buffer of libjpeg's (freed by the caller with free); an error text on
// failure, empty on success. Kept apart from C++ objects with destructors because of the
// long jump.
std::string Compress(unsigned char** out, unsigned long* size, const unsigned char* rgb, int width,
                     int height, std::size_t stride, int quality) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.text[0] = '\0';
    // Gives 0 on the way in and 1 when JpegErrorExit jumps back from a libjpeg call below.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return err.text[0] ? err.text : "the picture cannot be compressed";
    }
    jpeg_create_compress(&cinfo);
    // With a null pointer and size 0, as EncodeJpeg passes them, libjpeg allocates the buffer
    // itself.
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Reads in_color_space, so that comes first; quality and sampling come after, or the defaults
    // would overwrite them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Full-resolution colour keeps the edges of coloured text sharp.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // jpeg_write_scanlines advances next_scanline, which ends the loop. Rows start `stride`
        // bytes apart, padding included: 5 pixels with a stride of 16 put row 2 at byte 32.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Flushes the last bytes and sets the final pointer and size. Destroying the compressor leaves
    // the buffer to the caller.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return {};
}

}  // namespace

std::string EncodeJpeg(const unsigned char* rgb, int width, int height, std::size_t stride,
                       int quality) {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const std::string failure = Compress(&buffer, &size, rgb, width, height, stride, quality);
    std::string jpeg;
    if (failure.empty() && buffer != nullptr)
        jpeg.assign(reinterpret_cast<const char*>(buffer), size);
    // Freed before the throw below; free accepts null.
    std::free(buffer);
    if (!failure.empty())
        throw PictureError("The picture cannot be compressed: " + failure);
    return jpeg;
}

void WritePicture(const std::string& path, const std::string& jpeg) {
    support::ReplaceOptions options;
    options.keepReadOnly = false;  // the pictures are the program's own files
    options.failure = "Cannot write the picture '" + path + "'";
    try {
        support::ReplaceFileWithBytes(path, jpeg, options);
    } catch (const support::FileSystemError& e) {
        throw PictureError(e.what());
    }
}

void WriteJpeg(const std::string& path, const unsigned char* rgb, int width, int height,
               std::size_t stride, int quality) {
    std::string jpeg;
    try {
        jpeg = EncodeJpeg(rgb, width, height, stride, quality);
    } catch (const PictureError& e) {
        // Adds the path, which EncodeJpeg does not know, in front of its message.
        throw PictureError("Cannot write the picture '" + path + "': " + e.what());
    }
    WritePicture(path, jpeg);
}

}  // namespace tevrano::pictures
