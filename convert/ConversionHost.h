// What a conversion needs of whoever starts it: the main window, the command-line
// converter or a test. The conversion never talks to widgets directly.
#pragma once

#include <string>

namespace tevrano {

class ConversionHost {
  public:
    virtual ~ConversionHost() = default;

    // The inputs, read when the conversion starts (the window's text boxes txtHelpFile,
    // txtOutput, txtT, txtW and txtH).
    virtual std::string PresentationPath() const = 0;
    virtual std::string OutputFolder() const = 0;
    virtual std::string SpeedText() const = 0;
    virtual std::string ExportWidthText() const = 0;
    virtual std::string ExportHeightText() const = 0;

    // A modal message (OK only, no icon, caption "Tevrano"). `cause` is the underlying
    // reason behind the message, or empty; the window shows `text` alone, the terminal
    // prints the cause on a line of its own.
    virtual void ShowMessage(const std::string& text, const std::string& cause) = 0;
    // The busy pointer while the conversion runs.
    virtual void SetBusy(bool busy) = 0;
    // The stage banner (lblStage).
    virtual void SetStageCaption(const std::string& caption) = 0;
    // Enables "View SWF File" and "Open the folder".
    virtual void EnableResultCommands() = 0;
    // Progress of a long phase, for hosts that can show it (the terminal); the window
    // shows only the busy pointer.
    virtual void Progress(const std::string& /*what*/) {}
};

}  // namespace tevrano
