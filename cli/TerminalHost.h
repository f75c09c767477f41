// The conversion's host in a terminal: the inputs as the command line gave them, progress and
// messages on standard error. Once a signal ends the run, it reports nothing more
// (RunFolder.h).
#pragma once

#include <string>

#include "convert/ConversionHost.h"

namespace tevrano::cli {

class TerminalHost : public tevrano::ConversionHost {
  public:
    TerminalHost(std::string presentation, std::string output, std::string speed)
        : presentation_(std::move(presentation)),
          output_(std::move(output)),
          speed_(std::move(speed)) {}
    std::string PresentationPath() const override { return presentation_; }
    std::string OutputFolder() const override { return output_; }
    std::string SpeedText() const override { return speed_; }
    std::string ExportWidthText() const override { return "720"; }
    std::string ExportHeightText() const override { return "540"; }
    void ShowMessage(const std::string& text, const std::string& cause) override;
    void SetBusy(bool) override {}
    void SetStageCaption(const std::string& caption) override;
    void EnableResultCommands() override {}
    void Progress(const tevrano::ConversionProgress& progress) override;

    // The first message of the conversion with its cause, or empty text.
    const std::string& firstMessage() const { return firstMessage_; }

  private:
    std::string presentation_;
    std::string output_;
    std::string speed_;
    std::string firstMessage_;
};

}  // namespace tevrano::cli
