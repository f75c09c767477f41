// How drawing a PDF page into a picture (PageRenderer) or writing the picture as a JPEG
// (JpegWriter) fails.
#pragma once

#include <stdexcept>

namespace tevrano::pictures {

// A page that cannot be read or drawn, a picture that cannot be compressed or written; the
// description says which, and why.
class PictureError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tevrano::pictures
