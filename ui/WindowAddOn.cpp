/*
 * Moves a watched window according to its option flags. SetWindow installs this object as the
 * window's event filter, and a Show event then runs Place. Centring comes before clamping, so the
 * screen's edges have the last word.
 */
#include "ui/WindowAddOn.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <stdexcept>

namespace tevrano::ui {

WindowAddOn::WindowAddOn(QObject* parent) : QObject(parent) {}

void WindowAddOn::SetOptions(int options) {
    if (options < 0 || (options & ~(CentreOnShow | KeepOnScreen)) != 0) {
        throw std::invalid_argument("Unknown window add-on options: " + std::to_string(options));
    }
    options_ = options;
}

void WindowAddOn::SetWindow(QWidget& window) {
    if (!window.isWindow()) {
        throw std::invalid_argument("The window add-on needs a top-level window.");
    }
    // Without this the former window would go on sending its events here.
    if (window_) {
        window_->removeEventFilter(this);
    }
    window_ = &window;
    window.installEventFilter(this);
    if (window.isVisible()) {
        Place();
    }
}

void WindowAddOn::Place() {
    if (!window_) {
        return;
    }
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect frame = window_->frameGeometry();
    QPoint topLeft = frame.topLeft();
    if (options_ & CentreOnShow) {
        topLeft = QPoint(area.x() + (area.width() - frame.width()) / 2,
                         area.y() + (area.height() - frame.height()) / 2);
    }
    if (options_ & KeepOnScreen) {
        // QRect::right() is x + width - 1, hence the + 1: with an area from 0 to 1919, a 400-pixel
        // frame gets x 1520 at most. For a frame wider than the area the outer max wins and the
        // left edges line up.
        topLeft.setX(
            std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - frame.width())));
        topLeft.setY(
            std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - frame.height())));
    }
    if (topLeft != frame.topLeft()) {
        window_->move(topLeft);
    }
}

bool WindowAddOn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Show) {
        Place();
    }
    // The base class returns false, so the window still receives the event.
    return QObject::eventFilter(watched, event);
}

}  // namespace tevrano::ui
