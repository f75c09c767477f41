#include "preview/RufflePage.h"

#include <cctype>

namespace tevrano::preview {

namespace {

// Just past the ">" of the page's first start tag <name> or <name ...>; npos when there is
// none. `name` is in lower case.
std::size_t EndOfStartTag(std::string_view page, std::string_view name) {
    for (std::size_t at = page.find('<'); at != std::string_view::npos;
         at = page.find('<', at + 1)) {
        // Too short for "<", the name and one character after it ("head" needs 6); any later "<"
        // has even less left.
        if (page.size() - at < name.size() + 2)
            return std::string_view::npos;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(page[at + 1 + i])) == name[i];
        }
        // The character after the name must end it, so "<header>" is no match for "head".
        const char after = page[at + 1 + name.size()];
        if (!same ||
            !(after == '>' || after == '/' || std::isspace(static_cast<unsigned char>(after))))
            continue;
        const std::size_t close = page.find('>', at);
        return close == std::string_view::npos ? close : close + 1;
    }
    return std::string_view::npos;
}

}  // namespace

std::string RuffleSettingsScript() {
    // The probe asks for a context as Ruffle's WebGL renderer does, with
    // failIfMajorPerformanceCaveat, and lets it go again at once.
    return "<script>window.RufflePlayer = window.RufflePlayer || {}; "
           "window.RufflePlayer.config = {autoplay: \"on\", unmuteOverlay: \"hidden\", "
           "preferredRenderer: (function () { try { "
           "var canvas = document.createElement(\"canvas\"), "
           "options = {failIfMajorPerformanceCaveat: true}, "
           "gl = canvas.getContext(\"webgl2\", options) || canvas.getContext(\"webgl\", options), "
           "lose = gl && gl.getExtension(\"WEBGL_lose_context\"); "
           "if (lose) lose.loseContext(); "
           "return gl ? \"webgl\" : \"canvas\"; "
           "} catch (e) { return \"webgl\"; } })()};</script>";
}

std::string RuffleScriptElements(std::string_view scriptUrl) {
    // The settings come first because Ruffle reads them when its script loads.
    return RuffleSettingsScript() + "<script src=\"" + std::string(scriptUrl) + "\"></script>";
}

std::string WithElementsInHead(std::string_view page, std::string_view elements) {
    std::size_t at = EndOfStartTag(page, "head");
    if (at == std::string_view::npos)
        at = EndOfStartTag(page, "html");
    if (at == std::string_view::npos)
        at = 0;
    std::string out;
    out.reserve(page.size() + elements.size());
    out.append(page.substr(0, at));
    out.append(elements);
    out.append(page.substr(at));
    return out;
}

}  // namespace tevrano::preview
