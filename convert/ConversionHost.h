// Who hears how a conversion goes: the main window, the command-line converter or a test. It
// is told the progress, the messages, the busy state, the stage caption and when the result
// commands may be used; what to convert comes in the conversion's request
// (ConversionRequest.h). The conversion never talks to widgets directly.
#pragma once

#include <string>

namespace tevrano::convert {

// Where a conversion is, in the order the phases come.
enum class ConversionPhase {
    WaitingForLock,  // another conversion holds the interpreter folder
    Staging,         // the interpreter kit is put in place
    Opening,         // the office opens the presentation
    Exporting,       // slide `slide` of `slideCount` becomes a picture
    WritingScript,   // the slideshow script is filled and saved
    Building,        // the interpreter builds the movie, which then moves into the output folder
    WritingPage,     // the player page is written
    Video,           // the movie is played into the video: frame `slide` of `slideCount`
};

struct ConversionProgress {
    ConversionPhase phase = ConversionPhase::Staging;
    int slide = 0;       // Exporting: the slide under way, counted from 1 (Video: the frame)
    int slideCount = 0;  // Exporting: the number of slides (Video: the frames)
    // One line saying the same with the paths involved, as the terminal prints it.
    std::string description;
};

class ConversionHost {
  public:
    virtual ~ConversionHost() = default;

    // A modal message (OK only, no icon, caption "Tevrano"); returns once it is closed.
    // `cause` is the underlying reason behind the message, or empty; the window shows it as
    // the box's details, the terminal prints it on a line of its own.
    virtual void ShowMessage(const std::string& text, const std::string& cause) = 0;
    // The busy pointer while the conversion runs.
    virtual void SetBusy(bool busy) = 0;
    // The stage banner (lblStage).
    virtual void SetStageCaption(const std::string& caption) = 0;
    // Enables "View SWF File" and "Open the folder".
    virtual void EnableResultCommands() = 0;
    // Where the conversion is; the window shows it in its banner and progress bar, the
    // terminal prints the description.
    virtual void Progress(const ConversionProgress& /*progress*/) {}
};

}  // namespace tevrano::convert
