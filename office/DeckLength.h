// How many slides a presentation's file lists, read from the file itself without an office:
// a .ppt's list of slides (its "PowerPoint Document" stream, in the compound file), the slide
// parts of a .pptx (the names in its zip), the pages of an .odp (its content.xml). The export
// uses it to start the offices that a long deck can use together with the deck's own office,
// instead of once that office has loaded it and counted; the office's count stays the deck's,
// as a file may list a slide that the office drops or miss one it finds.
//
//   if (const std::optional<int> listed = ListedSlideCount(path); listed && *listed > 24) ...
#pragma once

#include <optional>
#include <string>

namespace tevrano::office {

// The slides that the file at `path` lists; none for a file of another kind (a flat .fodp, a
// file that is not a presentation) or one that cannot be read so far. Reads only the parts it
// needs: the compound file's tables and one stream of at most 64 MiB, the zip's directory, or
// content.xml as it inflates.
std::optional<int> ListedSlideCount(const std::string& path);

}  // namespace tevrano::office
