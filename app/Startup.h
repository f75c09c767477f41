// Start-up of the wizard after the single-copy check: make the window, run its load
// sequence and show it, or report the failure in the fixed start-up message.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "app/MessageSink.h"
#include "app/frmMain.h"

namespace tevrano {

struct StartupOptions {
    // Passed on to frmMain (empty: the defaults).
    QString programFolder;
    std::function<std::unique_ptr<skin::SkinEngine>()> createSkinEngine;
    // Empty: SupportAddress().
    QString supportAddress;
};

// Sets the C library's number format to the C notation (the application object sets the
// user's), then makes, loads and shows the window. Returns the shown window, or null after
// the start-up message
// "Error,please send it to <address>,thank you!" went to messages.
std::unique_ptr<frmMain> ShowMainWindow(MessageSink& messages, const StartupOptions& options = {});

// The entry procedure: refuses to start a second copy (returns 0 at once, no window and no
// message), then shows the window and runs until it is closed. Returns the exit status.
int subMain(int argc, char** argv);

}  // namespace tevrano
