/*
 * Runs the browse dialog from its start to the chosen item and routes client messages to it.
 * BrowseForFolder builds the view, starts its rules, queues the installed driver, blocks in exec
 * and takes the result; SendDialogMessage finds the view again from its window handle. The driver
 * and the observer are shared by the whole process.
 */
#include "ui/FolderDialog.h"

#include <QTimer>

#include "ui/FolderDialogView.h"
#include "ui/Window.h"

namespace tevrano::ui {

namespace {

FolderDialogDriver& Driver() {
    static FolderDialogDriver driver;
    return driver;
}

DialogMessageObserver& Observer() {
    static DialogMessageObserver observer;
    return observer;
}

}  // namespace

ItemId BrowseForFolder(const BrowseInfo& info) {
    if (info.displayName != nullptr)
        info.displayName->clear();
    FolderDialogView view(info, WidgetOf(info.owner));
    view.Rules().Start();
    if (Driver()) {
        // The zero timer waits for an event loop to run, and is dropped if the view is destroyed
        // first.
        QTimer::singleShot(0, &view, [&view] {
            if (Driver())
                Driver()(view);
        });
    }
    // exec would show a dialog that finished during Start again, after its one-time close has
    // already run.
    if (!view.Rules().Finished())
        view.exec();
    const ItemId chosen = view.Rules().TakeResult();
    if (info.displayName != nullptr)
        *info.displayName = DisplayNameOfItem(chosen);
    return chosen;
}

std::intptr_t SendDialogMessage(WindowHandle dialog, std::uint32_t message, std::intptr_t wParam,
                                std::intptr_t lParam) {
    auto* view = dynamic_cast<FolderDialogView*>(WidgetOf(dialog));
    if (view == nullptr)
        return 0;
    if (Observer())
        Observer()(message, wParam, lParam);
    return view->Rules().Receive(message, wParam, lParam);
}

FolderDialogDriver SetFolderDialogDriver(FolderDialogDriver driver) {
    std::swap(Driver(), driver);
    return driver;
}

DialogMessageObserver SetDialogMessageObserver(DialogMessageObserver observer) {
    std::swap(Observer(), observer);
    return observer;
}

}  // namespace tevrano::ui
