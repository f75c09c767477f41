/*
 * Holds a skin's values together with a running log of how they were given. Each setter overwrites
 * its own field, then passes the same value to Note, so the getters give the latest value while
 * the log keeps the earlier ones too. No setter checks a range or a picture; what it is given is
 * stored as it is.
 */
#include "ui/SkinSettings.h"

#include <QColor>

namespace tevrano::ui {

// Reads red from the low byte: 0x000080FF becomes red 255, green 128, blue 0. The high byte is
// ignored and the result is opaque.
QColor ToQColor(SkinColour colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

// Appends without looking for an earlier entry of the same property. The name is read as Latin-1.
void SkinSettings::Note(const char* property, const QVariant& value) {
    assignments_.push_back({QString::fromLatin1(property), value});
}

void SkinSettings::SetSkinName(const QString& name) {
    skinName_ = name;
    Note("SkinName", name);
}
void SkinSettings::SetActiveCaptionTextColour(SkinColour colour) {
    activeCaptionText_ = colour;
    // Logged as the plain 32-bit number, not as a QColor; a reader of the log needs ToQColor to
    // get the channels.
    Note("ActiveCaptionTextColour", QVariant::fromValue(colour));
}
void SkinSettings::SetActiveCaptionColour(SkinColour colour) {
    activeCaption_ = colour;
    Note("ActiveCaptionColour", QVariant::fromValue(colour));
}
void SkinSettings::SetTipTextColour(SkinColour colour) {
    tipText_ = colour;
    Note("TipTextColour", QVariant::fromValue(colour));
}
void SkinSettings::SetInactiveCaptionTextColour(SkinColour colour) {
    inactiveCaptionText_ = colour;
    Note("InactiveCaptionTextColour", QVariant::fromValue(colour));
}
void SkinSettings::SetInactiveCaptionColour(SkinColour colour) {
    inactiveCaption_ = colour;
    Note("InactiveCaptionColour", QVariant::fromValue(colour));
}
void SkinSettings::SetTipColour(SkinColour colour) {
    tip_ = colour;
    Note("TipColour", QVariant::fromValue(colour));
}
void SkinSettings::SetCaptionFont(const QFont& font) {
    captionFont_ = font;
    Note("CaptionFont", font);
}
void SkinSettings::SetTextFont(const QFont& font) {
    textFont_ = font;
    Note("TextFont", font);
}
void SkinSettings::SetCaptionPicture(const QImage& picture) {
    captionPicture_ = picture;
    // QImage copies share their pixels until one is changed, so the log entry does not double the
    // picture's memory.
    Note("CaptionPicture", picture);
}
void SkinSettings::SetBorderPicture(const QImage& picture) {
    borderPicture_ = picture;
    Note("BorderPicture", picture);
}
void SkinSettings::SetCaptionHeight(int pixels) {
    captionHeight_ = pixels;
    Note("CaptionHeight", pixels);
}
void SkinSettings::SetCaptionButtonWidth(int pixels) {
    buttonWidth_ = pixels;
    Note("CaptionButtonWidth", pixels);
}
void SkinSettings::SetCaptionButtonHeight(int pixels) {
    buttonHeight_ = pixels;
    Note("CaptionButtonHeight", pixels);
}
void SkinSettings::SetCloseButtonLeft(int pixels) {
    closeLeft_ = pixels;
    Note("CloseButtonLeft", pixels);
}
void SkinSettings::SetMaximizeButtonLeft(int pixels) {
    maximizeLeft_ = pixels;
    Note("MaximizeButtonLeft", pixels);
}
void SkinSettings::SetMinimizeButtonLeft(int pixels) {
    minimizeLeft_ = pixels;
    Note("MinimizeButtonLeft", pixels);
}
void SkinSettings::SetBorderPieceCount(int count) {
    borderPieces_ = count;
    Note("BorderPieceCount", count);
}

}  // namespace tevrano::ui
