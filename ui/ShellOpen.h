// The desktop shell's "open" action: opens a file or a folder with the program that the
// desktop associates with it. Clients call CurrentShellOpener().Execute(...); tests put a
// RecordingShellOpener in place with SetShellOpener.
#pragma once

#include <string>
#include <vector>

#include "ui/ShellItems.h"

namespace tevrano::ui {

inline constexpr int kShowNormal = 1;

struct ShellOpenRequest {
    WindowHandle owner = 0;
    std::string operation = "open";
    std::string file;
    std::string parameters;
    std::string directory;
    int show = kShowNormal;

    bool operator==(const ShellOpenRequest&) const = default;
};

class ShellOpener {
  public:
    virtual ~ShellOpener() = default;
    // Starts the action; true when the desktop accepted it.
    virtual bool Execute(const ShellOpenRequest& request) = 0;
};

// Opens through QDesktopServices (xdg-open on this desktop). The path is handed over as a
// file URL, never through a command line, so no part of it is read as an option. A
// relative path is taken against the current folder. A "file" that begins with "http://" or
// "https://" is a web address (the preview of a page) and goes to the browser as it is. Only "open"
// is supported; parameters and the working folder have no counterpart there and are not used.
class DesktopShellOpener : public ShellOpener {
  public:
    bool Execute(const ShellOpenRequest& request) override;
};

// Records every request and opens nothing.
class RecordingShellOpener : public ShellOpener {
  public:
    bool Execute(const ShellOpenRequest& request) override {
        requests.push_back(request);
        return true;
    }
    std::vector<ShellOpenRequest> requests;
};

// The opener in use: the desktop one unless another was set.
ShellOpener& CurrentShellOpener();
// Puts an opener in place (nullptr: the desktop one again); returns the previous one
// (nullptr when it was the desktop one).
ShellOpener* SetShellOpener(ShellOpener* opener);

}  // namespace tevrano::ui
