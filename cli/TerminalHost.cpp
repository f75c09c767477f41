/*
 * Writes a conversion's progress and messages to standard error and keeps the first message and
 * the slide count for the caller. Reporting calls first pass HoldIfInterrupted, which blocks their
 * thread once a stop signal is noted, so failures that the stop causes are neither shown nor
 * recorded. Text then goes through PrintLine, except a video frame that rewrites its line.
 */
#include "cli/TerminalHost.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "cli/RunFolder.h"
#include "support/Text.h"

namespace tevrano::cli {

void PrintLine(const std::string& line) {
    // The line end is added after the escaping, which must not touch it.
    std::cerr << (support::EscapedForLine(line) + "\n");
    std::cerr.flush();
}

void PrintRange(const office::RangeWritten& range, const std::string& prefix) {
    HoldIfInterrupted();
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, " (%.2f s to %.2f s)", range.began, range.ended);
    // The office is named by what it wrote: which of the pool's offices it was tells a user
    // nothing.
    PrintLine("tevrano-convert: " + prefix + "LibreOffice wrote slides " +
              std::to_string(range.range.first) + " to " + std::to_string(range.range.last) +
              " of " + std::to_string(range.slides) + seconds);
}

void TerminalHost::ShowMessage(const std::string& text, const std::string& cause) {
    HoldIfInterrupted();
    // Later messages are printed but not kept; text "A" with cause "B" is stored as "A (B)",
    // without the prefix.
    if (firstMessage_.empty())
        firstMessage_ = cause.empty() ? text : text + " (" + cause + ")";
    PrintLine(prefix_ + text);
    if (!cause.empty())
        PrintLine(prefix_ + "cause: " + cause);
}

void TerminalHost::SetStageCaption(const std::string& caption) {
    HoldIfInterrupted();
    PrintLine(prefix_ + caption);
}

void TerminalHost::Progress(const tevrano::convert::ConversionProgress& progress) {
    HoldIfInterrupted();
    if (progress.phase == tevrano::convert::ConversionPhase::Exporting)
        slides_ = progress.slideCount;
    // The frames of the video: on a terminal, for one presentation, one line rewritten;
    // elsewhere a line each.
    const bool frame =
        progress.phase == tevrano::convert::ConversionPhase::Video && progress.slideCount > 0;
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    if (frame && terminal && prefix_.empty()) {
        // "\r" returns to the line's start and "\x1b[K" clears what a longer earlier text left;
        // only the last frame, say 240 of 240, ends the line.
        std::cerr << ("\rtevrano-convert: " + support::EscapedForLine(progress.description) +
                      "\x1b[K" + (progress.slide == progress.slideCount ? "\n" : ""));
        std::cerr.flush();
        return;
    }
    PrintLine("tevrano-convert: " + prefix_ + progress.description);
}

}  // namespace tevrano::cli
