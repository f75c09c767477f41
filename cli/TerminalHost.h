// The conversion's host in a terminal: progress and messages on standard error, each line whole and
// with the control characters of names escaped (support/Text.h, EscapedForLine), after a prefix
// that says which presentation of a batch it is about. Once a signal ends the run, it reports
// nothing more (RunFolder.h).
#pragma once

#include <string>

#include "convert/ConversionHost.h"
#include "office/DeckExport.h"

namespace tevrano::cli {

// Prints a range of slides that an office wrote as a line of progress: which office, which
// slides, and when, in seconds since the deck's export began; after `prefix`.
void PrintRange(const office::RangeWritten& range, const std::string& prefix = {});

// Prints one line on standard error, escaped, in one piece.
void PrintLine(const std::string& line);

class TerminalHost : public tevrano::convert::ConversionHost {
  public:
    explicit TerminalHost(std::string prefix = {}) : prefix_(std::move(prefix)) {}
    void ShowMessage(const std::string& text, const std::string& cause) override;
    void SetBusy(bool) override {}
    void SetStageCaption(const std::string& caption) override;
    void EnableResultCommands() override {}
    void Progress(const tevrano::convert::ConversionProgress& progress) override;

    // The first message of the conversion with its cause, or empty text.
    const std::string& firstMessage() const { return firstMessage_; }
    // The slide count, once the export has said it; 0 before.
    int slides() const { return slides_; }

  private:
    std::string prefix_;
    std::string firstMessage_;
    int slides_ = 0;
};

}  // namespace tevrano::cli
