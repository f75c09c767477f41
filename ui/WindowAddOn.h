// The window add-on that works alongside the skin: it places the window on the screen.
// Options are bit flags: 1 centres the window on its screen when it is shown, 2 keeps the
// whole window inside the screen's available area when it is shown. The main window uses 3.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tevrano::ui {

class WindowAddOn : public QObject {
    Q_OBJECT
  public:
    enum Option { CentreOnShow = 1, KeepOnScreen = 2 };

    explicit WindowAddOn(QObject* parent = nullptr);

    // Throws std::invalid_argument for a value with bits other than 1 and 2.
    void SetOptions(int options);
    int Options() const { return options_; }
    // Starts looking after the window (a top-level widget); throws std::invalid_argument
    // for a widget that is not a window. A window that is already visible is placed now.
    void SetWindow(QWidget& window);
    QWidget* Window() const { return window_; }

    // Places the window according to the options.
    void Place();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int options_ = 0;
    QPointer<QWidget> window_;
};

}  // namespace tevrano::ui
