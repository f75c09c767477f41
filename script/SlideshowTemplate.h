#pragma once

#include <string_view>

namespace tevrano::script {

// The slideshow script template, built into the program: plain text with LF line ends,
// exactly as stored in script/slideshow.php. It holds the picture list slot and the
// transition length slot once each, the picture list first; the conversion fills a copy.
std::string_view SlideshowTemplate();

}  // namespace tevrano::script
