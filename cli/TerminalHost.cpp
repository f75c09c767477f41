#include "cli/TerminalHost.h"

#include <unistd.h>

#include <iostream>

#include "cli/RunFolder.h"

namespace tevrano::cli {

void TerminalHost::ShowMessage(const std::string& text, const std::string& cause) {
    HoldIfInterrupted();
    if (firstMessage_.empty())
        firstMessage_ = cause.empty() ? text : text + " (" + cause + ")";
    std::cerr << text << "\n";
    if (!cause.empty())
        std::cerr << "cause: " << cause << "\n";
    std::cerr.flush();
}

void TerminalHost::SetStageCaption(const std::string& caption) {
    HoldIfInterrupted();
    std::cerr << caption << "\n";
}

void TerminalHost::Progress(const tevrano::ConversionProgress& progress) {
    HoldIfInterrupted();
    // The frames of the video: on a terminal one line rewritten, elsewhere a line each.
    const bool frame = progress.phase == tevrano::ConversionPhase::Video && progress.slideCount > 0;
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    if (frame && terminal) {
        std::cerr << "\rtevrano-convert: " << progress.description << "\x1b[K"
                  << (progress.slide == progress.slideCount ? "\n" : "");
    } else {
        std::cerr << "tevrano-convert: " << progress.description << "\n";
    }
    std::cerr.flush();
}

}  // namespace tevrano::cli
