// The hyperlinks of a PDF that the office wrote: the link areas of its pages whose action
// opens an address (a URI action), read with poppler's own document model, since poppler-cpp
// has no access to a page's links.
#pragma once

#include <string>
#include <vector>

#include "office/SlideTitles.h"

namespace tevrano::office {

// The links of every page of `pdf`, a list a page in page order, each in the order of the
// page's annotations, its area in fractions of the page's shown (crop) box from the top-left
// corner, cut to the page. Addresses are kept as written, whatever their scheme. A PDF that
// cannot be read has none.
std::vector<std::vector<SlideLink>> PdfLinks(const std::string& pdf);

}  // namespace tevrano::office
