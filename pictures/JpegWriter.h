// Slide pictures as baseline JPEG files (libjpeg-turbo).
#pragma once

#include <cstddef>
#include <string>

namespace tevrano::pictures {

// Quality (1 to 100) of the exported pictures.
inline constexpr int kExportJpegQuality = 90;

// Compresses RGB pixels (3 bytes per pixel, rows of `stride` bytes) into a baseline JPEG with
// colour at full resolution, and returns its bytes. Throws PictureError when
// the picture cannot be compressed (no pixels, say).
std::string EncodeJpeg(const unsigned char* rgb, int width, int height, std::size_t stride,
                       int quality = kExportJpegQuality);

// Puts `jpeg` (a whole picture) at `path`, replacing a file there only once the new one is
// complete. Throws PictureError naming the path and the reason.
void WritePicture(const std::string& path, const std::string& jpeg);

// Both: compresses the pixels and puts the picture at `path`.
void WriteJpeg(const std::string& path, const unsigned char* rgb, int width, int height,
               std::size_t stride, int quality = kExportJpegQuality);

}  // namespace tevrano::pictures
