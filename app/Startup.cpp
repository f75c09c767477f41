#include "app/Startup.h"

#include <QApplication>

#include <clocale>
#include <exception>

#include "app/AppInfo.h"
#include "platform/SingleCopyLock.h"

namespace tevrano {

std::unique_ptr<frmMain> ShowMainWindow(MessageSink& messages, const StartupOptions& options) {
    // The application object has taken the user's locale for the C library as well; the
    // numbers the program reads and writes (the speed box, the automation values) use the
    // C notation, with "." as the decimal point, whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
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
