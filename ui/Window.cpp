/*
 * Maps numbers to widgets through one process-wide table: HandleOf adds entries and drops the dead
 * ones it passes, while WidgetOf and SetFocus just look up.
 */
#include "ui/Window.h"

#include <QPointer>
#include <QWidget>
#include <map>

namespace tevrano::ui {

namespace {

struct Registry {
    std::map<WindowHandle, QPointer<QWidget>> widgets;
    WindowHandle next = 1;
};

Registry& Windows() {
    static Registry* registry = new Registry;  // process-wide, never released
    return *registry;
}

}  // namespace

WindowHandle HandleOf(QWidget* widget) {
    if (widget == nullptr)
        return 0;
    Registry& registry = Windows();
    for (auto it = registry.widgets.begin(); it != registry.widgets.end();) {
        // QPointer turns null when its widget is destroyed, so a new widget at the same address
        // cannot match the old entry.
        if (it->second.isNull()) {
            it = registry.widgets.erase(it);
        } else if (it->second == widget) {
            return it->first;
        } else {
            ++it;
        }
    }
    // Counting from 1 keeps 0 free for no widget, and an erased entry's number is not handed out
    // again.
    const WindowHandle handle = registry.next++;
    registry.widgets.emplace(handle, widget);
    return handle;
}

QWidget* WidgetOf(WindowHandle handle) {
    const Registry& registry = Windows();
    const auto it = registry.widgets.find(handle);
    return it == registry.widgets.end() ? nullptr : it->second.data();
}

void SetFocus(WindowHandle handle) {
    QWidget* widget = WidgetOf(handle);
    if (widget == nullptr)
        return;
    widget->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
}

}  // namespace tevrano::ui
