// What a page needs to play its movie in Ruffle (the Flash player written in Rust and
// WebAssembly that ships with Tevrano in the data folder "ruffle"): the player's settings and
// the script element that loads it. The preview server adds both to the pages it serves, the
// web player page carries them itself.
#pragma once

#include <string>
#include <string_view>

namespace tevrano::preview {

// The name of Ruffle's folder among the program's data and in a published output folder.
inline constexpr std::string_view kRuffleFolderName = "ruffle";

// A script element that sets Ruffle's settings before it loads:
//   autoplay "on"           the slideshow starts by itself (it has no sound that a browser
//                           would hold back until the viewer's first gesture);
//   unmuteOverlay "hidden"  no "click to unmute" picture over the stage, which would take the
//                           viewer's first press;
//   preferredRenderer       "webgl" (Ruffle's own WebGL renderer first, then its others as
//                           usual) where the browser gives WebGL without a major performance
//                           caveat, else "canvas". Ruffle's wgpu renderers, its default, lay a
//                           "hardware acceleration is disabled" notice over the stage the first
//                           time the pointer enters it when they draw on the processor
//                           (SwiftShader, llvmpipe), and that notice takes the first press: the
//                           first click on the play button did nothing. Its WebGL renderer
//                           refuses such a browser (it asks for failIfMajorPerformanceCaveat),
//                           and after it Ruffle would try the wgpu renderers: where the page's
//                           own probe meets the same refusal it names the canvas renderer, which
//                           shows no notice. Ruffle 0.6.0 has no setting that turns the notice
//                           off.
std::string RuffleSettingsScript();

// RuffleSettingsScript() followed by <script src="scriptUrl"></script>. `scriptUrl` is put
// in as given; it must not hold a double quote, "<" or "&".
std::string RuffleScriptElements(std::string_view scriptUrl);

// The page with `elements` added where a browser extension would add them: right after the
// first <head ...> start tag, else after the first <html ...> start tag, else at the start.
// Tags are matched without regard to case; nothing else of the page changes.
std::string WithElementsInHead(std::string_view page, std::string_view elements);

}  // namespace tevrano::preview
