// The settings of a window skin: eighteen values that the window hands to the skin engine
// before it attaches. Every setter stores its own value and notes the order in which the
// values were given, so that the order can be read back.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <vector>

namespace tevrano::ui {

// A colour as a 32-bit value: red in the low byte, then green, then blue; high byte zero.
using SkinColour = quint32;

constexpr SkinColour SkinRgb(int red, int green, int blue) {
    return static_cast<SkinColour>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
QColor ToQColor(SkinColour colour);

class SkinSettings {
  public:
    // One value as it was given: the property's name and its value (QString, SkinColour,
    // QFont, QImage or int).
    struct Assignment {
        QString property;
        QVariant value;
    };

    // Name of the skin, e.g. "Neo Classic".
    void SetSkinName(const QString& name);
    // Selection colours while the window is active: text and background.
    void SetActiveCaptionTextColour(SkinColour colour);
    void SetActiveCaptionColour(SkinColour colour);
    // Tooltip text colour.
    void SetTipTextColour(SkinColour colour);
    // Selection colours while the window is inactive: text and background.
    void SetInactiveCaptionTextColour(SkinColour colour);
    void SetInactiveCaptionColour(SkinColour colour);
    // Tooltip background colour.
    void SetTipColour(SkinColour colour);
    // Font of the caption bar and font of the window's controls.
    void SetCaptionFont(const QFont& font);
    void SetTextFont(const QFont& font);
    // Caption picture: caption strips and caption-button images on magenta
    // (RGB 255, 0, 255), which counts as transparent.
    void SetCaptionPicture(const QImage& picture);
    // Border picture: BorderPieceCount square pieces side by side.
    void SetBorderPicture(const QImage& picture);
    // Height of the caption strips at the top of the caption picture, in pixels.
    void SetCaptionHeight(int pixels);
    // Size of one caption-button image.
    void SetCaptionButtonWidth(int pixels);
    void SetCaptionButtonHeight(int pixels);
    // Left edges of the close, maximise and minimise button images in the caption picture;
    // each button has three images side by side (normal, hot, pressed).
    void SetCloseButtonLeft(int pixels);
    void SetMaximizeButtonLeft(int pixels);
    void SetMinimizeButtonLeft(int pixels);
    // Number of pieces in the border picture.
    void SetBorderPieceCount(int count);

    // Every value in the order it was given; a value given twice appears twice.
    const std::vector<Assignment>& Assignments() const { return assignments_; }

    const QString& SkinName() const { return skinName_; }
    SkinColour ActiveCaptionTextColour() const { return activeCaptionText_; }
    SkinColour ActiveCaptionColour() const { return activeCaption_; }
    SkinColour TipTextColour() const { return tipText_; }
    SkinColour InactiveCaptionTextColour() const { return inactiveCaptionText_; }
    SkinColour InactiveCaptionColour() const { return inactiveCaption_; }
    SkinColour TipColour() const { return tip_; }
    const QFont& CaptionFont() const { return captionFont_; }
    const QFont& TextFont() const { return textFont_; }
    const QImage& CaptionPicture() const { return captionPicture_; }
    const QImage& BorderPicture() const { return borderPicture_; }
    int CaptionHeight() const { return captionHeight_; }
    int CaptionButtonWidth() const { return buttonWidth_; }
    int CaptionButtonHeight() const { return buttonHeight_; }
    int CloseButtonLeft() const { return closeLeft_; }
    int MaximizeButtonLeft() const { return maximizeLeft_; }
    int MinimizeButtonLeft() const { return minimizeLeft_; }
    int BorderPieceCount() const { return borderPieces_; }

  private:
    void Note(const char* property, const QVariant& value);

    std::vector<Assignment> assignments_;
    QString skinName_;
    SkinColour activeCaptionText_ = 0;
    SkinColour activeCaption_ = 0;
    SkinColour tipText_ = 0;
    SkinColour inactiveCaptionText_ = 0;
    SkinColour inactiveCaption_ = 0;
    SkinColour tip_ = 0;
    QFont captionFont_;
    QFont textFont_;
    QImage captionPicture_;
    QImage borderPicture_;
    int captionHeight_ = 0;
    int buttonWidth_ = 0;
    int buttonHeight_ = 0;
    int closeLeft_ = 0;
    int maximizeLeft_ = 0;
    int minimizeLeft_ = 0;
    int borderPieces_ = 0;
};

}  // namespace tevrano::ui
