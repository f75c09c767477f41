// The open-file dialog of the shell layer: a non-native QFileDialog set up from a request,
// shown modally, that tests can drive through an installed driver.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QFileDialog;
class QWidget;

namespace tevrano::ui {

// Flag bits of the request (the classic open-file flags).
inline constexpr std::uint32_t kOpenOverwritePrompt = 0x0002;  // no effect on an open dialog
inline constexpr std::uint32_t kOpenHideReadOnly = 0x0004;     // the dialog has no such box
inline constexpr std::uint32_t kOpenPathMustExist = 0x0800;    // the folder of a typed name
inline constexpr std::uint32_t kOpenFileMustExist = 0x1000;    // the file itself

struct OpenFileRequest {
    QWidget* owner = nullptr;
    std::string title;
    std::string initialDir;
    // Qt name filters ("Description (patterns)"), separated by ";;".
    std::string nameFilter;
    // Shows only the description part of each filter.
    bool hideFilterDetails = false;
    std::uint32_t flags = 0;
};

// The text of the warning shown for a typed name whose folder does not exist
// (kOpenPathMustExist); %1 is the typed name.
inline constexpr const char* kPathMissingWarning =
    "%1\nThe path does not exist.\nCheck the path and try again.";

// Shows the dialog and returns the file name it reports when it closes: the chosen file's
// full path, or empty text when it was cancelled.
std::string ShowOpenFileDialog(const OpenFileRequest& request);

// A driver runs in place of a person once the dialog is shown; it should accept or reject
// the dialog. Empty: a person uses it. Returns the previous driver.
using OpenFileDialogDriver = std::function<void(QFileDialog&)>;
OpenFileDialogDriver SetOpenFileDialogDriver(OpenFileDialogDriver driver);

}  // namespace tevrano::ui
