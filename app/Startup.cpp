#include "app/Startup.h"

#include <QApplication>

#include <exception>

#include "app/AppInfo.h"
#include "platform/SingleCopyLock.h"

namespace tevrano {

std::unique_ptr<frmMain> ShowMainWindow(MessageSink& messages, const StartupOptions& options) {
    try {
        frmMainOptions windowOptions;
        windowOptions.programFolder = options.programFolder;
        windowOptions.messages = &messages;
        windowOptions.createSkinEngine = options.createSkinEngine;
        auto window = std::make_unique<frmMain>(windowOptions);
        window->Load();
        window->show();
        return window;
    } catch (...) {
        const QString address =
            options.supportAddress.isEmpty() ? SupportAddress() : options.supportAddress;
        messages.ShowMessage(StartupFailureMessage(address));
        return nullptr;
    }
}

int subMain(int argc, char** argv) {
    // The check comes before anything touches the display.
    platform::SingleCopyLock lock;
    if (!lock.TryAcquire()) {
        return 0;
    }
    QApplication application(argc, argv);
    QtMessageSink messages;
    std::unique_ptr<frmMain> window = ShowMainWindow(messages);
    if (!window) {
        return 1;
    }
    messages.SetOwner(window.get());
    return application.exec();
}

}  // namespace tevrano
