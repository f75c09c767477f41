// Start-up of the wizard: the command line, the single-copy check with the hand-over of a
// presentation to the running copy, and the window: make it, run its load sequence and show
// it, or report the failure in the fixed start-up message.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "app/MessageSink.h"
#include "app/frmMain.h"

namespace tevrano::app {

struct StartupOptions {
    // Passed on to frmMain (empty: the defaults).
    QString programFolder;
    std::function<std::unique_ptr<ui::SkinEngine>()> createSkinEngine;
    // Empty: SupportAddress().
    QString supportAddress;
    // A presentation to take as a pick once the window is shown ("Open with"); none when
    // blank.
    QString presentation;
};

// The wizard's command line: tevrano [--] [PRESENTATION], tevrano --help | --version.
// Qt's own options are not read, so that a file may have any name.
struct CommandLine {
    enum class Action { Run, Help, Version, Wrong };
    Action action = Action::Run;
    // Run: the presentation made absolute against the current folder ("." and ".." taken
    // away); empty when none was named.
    QString presentation;
    // Wrong: what is wrong, for standard error.
    QString problem;
};
CommandLine ParseCommandLine(const QStringList& arguments);

// "tevrano --help" and "tevrano --version".
QString UsageText();
QString VersionText();

// The message a running window shows when a presentation is handed over while it cannot be
// taken (a conversion runs).
QString HandOverRefusedMessage(const QString& presentation);

// What the running window does with a presentation that a second copy handed over: while a
// pick is possible (cmdPick enabled) it takes the file as a pick, shows the first step and
// comes to the front;
// otherwise (a conversion runs) it says so and changes nothing. While a modal dialog or
// message box is open it waits until the dialog is closed.
void TakeHandedOverPresentation(frmMain& window, MessageSink& messages,
                                const QString& presentation);

// Sets the C library's number format to the C notation (the application object sets the
// user's), then makes, loads and shows the window. Returns the shown window, or null after
// the start-up message
// "Error,please send it to <address>,thank you!" went to messages.
std::unique_ptr<frmMain> ShowMainWindow(MessageSink& messages, const StartupOptions& options = {});

// The entry procedure: reads the command line; refuses to start a second copy (which hands
// its presentation, if any, to the running copy and returns at once, with no window and no
// message), then shows the window, starts the office in the background, takes the
// presentations that later copies hand over, and runs until the window is closed; the office
// ends with it. Returns the exit status: 0, 1 after a failed start or a failed hand-over, 2
// for a wrong command line.
int subMain(int argc, char** argv);

}  // namespace tevrano::app
