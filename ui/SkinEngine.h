// The skin engine: attaches a skin (SkinSettings) to a top-level window. Attaching checks
// the pictures against the settings, cuts them into their pieces and applies the colours
// and the text font to the window's palette. It never moves or resizes a widget, so the
// window's layout stays as it was. The caption bar and the border belong to the window
// manager on this platform, so the cut pictures are kept (CaptionButton, BorderPiece) but
// not painted over the frame.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <stdexcept>
#include <vector>

#include "ui/SkinSettings.h"

namespace tevrano::ui {

class SkinError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class SkinEngine {
  public:
    enum class CaptionButton { Close, Maximize, Minimize };
    enum class ButtonState { Normal = 0, Hot = 1, Pressed = 2 };

    SkinEngine() = default;
    virtual ~SkinEngine() = default;
    SkinEngine(const SkinEngine&) = delete;
    SkinEngine& operator=(const SkinEngine&) = delete;

    // Applies the skin to the window. Throws SkinError when the settings do not describe
    // usable pictures; the window is then left untouched.
    virtual void Attach(QWidget& window, const SkinSettings& settings);

    // The window of the last successful Attach, or null.
    QWidget* AttachedWindow() const { return window_; }
    // Pieces cut from the pictures by the last successful Attach. Magenta is transparent.
    const QPixmap& ActiveCaptionStrip() const { return activeStrip_; }
    const QPixmap& InactiveCaptionStrip() const { return inactiveStrip_; }
    QPixmap CaptionButtonImage(CaptionButton button, ButtonState state) const;
    const std::vector<QPixmap>& BorderPieces() const { return borderPieces_; }

  private:
    QPointer<QWidget> window_;
    QPixmap activeStrip_;
    QPixmap inactiveStrip_;
    std::vector<QPixmap> buttons_;  // 3 buttons x 3 states, button-major
    std::vector<QPixmap> borderPieces_;
};

}  // namespace tevrano::ui
