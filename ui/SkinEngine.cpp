/*
 * Cuts the pictures of a skin into ready pixmaps and applies the skin's colours and font to a
 * window and to the application's tooltips. Attach first checks the settings against the picture
 * sizes, then cuts, then changes palettes and fonts, and stores the pieces last.
 * CaptionButtonImage afterwards picks from the stored list by position, so the order in which
 * Attach fills that list is a contract between the two.
 */
#include "ui/SkinEngine.h"

#include <QBitmap>
#include <QPalette>
#include <QToolTip>

namespace tevrano::ui {

namespace {

constexpr int kButtonStates = 3;
const QColor kTransparentKey(255, 0, 255);

// A piece of the picture with magenta made transparent.
QPixmap Cut(const QImage& picture, const QRect& area) {
    QPixmap piece = QPixmap::fromImage(picture.copy(area));
    // Only pixels that match the key colour exactly become transparent; a blended, nearly magenta
    // edge stays visible.
    piece.setMask(piece.createMaskFromColor(kTransparentKey, Qt::MaskInColor));
    return piece;
}

// `what` is a clause without a full stop, since the message adds its own.
void Require(bool condition, const char* what) {
    if (!condition) {
        throw SkinError(std::string("The skin cannot be attached: ") + what + ".");
    }
}

}  // namespace

void SkinEngine::Attach(QWidget& window, const SkinSettings& settings) {
    const QImage& caption = settings.CaptionPicture();
    const QImage& border = settings.BorderPicture();
    const int stripHeight = settings.CaptionHeight();
    const int buttonWidth = settings.CaptionButtonWidth();
    const int buttonHeight = settings.CaptionButtonHeight();
    const int pieces = settings.BorderPieceCount();
    // This order fixes the layout of the button list: the three images of close come first, then
    // maximize, then minimize.
    const int lefts[] = {settings.CloseButtonLeft(), settings.MaximizeButtonLeft(),
                         settings.MinimizeButtonLeft()};

    // All checks come before the first change, so a SkinError leaves the window, the tooltips and
    // any skin attached earlier as they were.
    Require(window.isWindow(), "the widget is not a top-level window");
    Require(!caption.isNull(), "the caption picture is missing");
    Require(!border.isNull(), "the border picture is missing");
    Require(stripHeight > 0 && buttonWidth > 0 && buttonHeight > 0,
            "the caption sizes must be positive");
    // Two strips (active above inactive) fill the rows below the buttons' top.
    Require(2 * stripHeight <= caption.height(), "the caption picture is too low for two strips");
    // Buttons are cut from the top row of the picture, so their height is checked against the
    // whole picture and not against one strip.
    Require(buttonHeight <= caption.height(), "the caption picture is too low for the buttons");
    int firstButton = caption.width();
    for (int left : lefts) {
        // The states of a button lie side by side, starting at its left edge. With a width of 10
        // and a left of 170, they cover columns 170 to 199, so the picture must be at least 200
        // wide.
        Require(left >= 0 && left + kButtonStates * buttonWidth <= caption.width(),
                "a caption button lies outside the caption picture");
        firstButton = std::min(firstButton, left);
    }
    // A button at column 0 passes the range check above but would leave strips of zero width.
    Require(firstButton > 0, "the caption picture has no room for the strips");
    // The count is tested first, which also keeps the remainder from dividing by zero. A border 24
    // wide with 8 pieces gives pieces of 3; with 7 it is refused.
    Require(pieces > 0 && border.width() % pieces == 0,
            "the border picture does not split into its pieces");

    // Both strips end where the leftmost button begins: with lefts of 170, 140 and 110 they are
    // 110 wide.
    QPixmap activeStrip = Cut(caption, QRect(0, 0, firstButton, stripHeight));
    QPixmap inactiveStrip = Cut(caption, QRect(0, stripHeight, firstButton, stripHeight));
    std::vector<QPixmap> buttons;
    for (int left : lefts) {
        for (int state = 0; state < kButtonStates; ++state) {
            buttons.push_back(
                Cut(caption, QRect(left + state * buttonWidth, 0, buttonWidth, buttonHeight)));
        }
    }
    std::vector<QPixmap> borderPieces;
    const int pieceWidth = border.width() / pieces;
    for (int i = 0; i < pieces; ++i) {
        borderPieces.push_back(Cut(border, QRect(i * pieceWidth, 0, pieceWidth, border.height())));
    }

    // Starts from the window's present palette so that roles not set here keep their colours. The
    // caption colours are carried by the highlight roles, separately for the active and the
    // inactive window.
    QPalette palette = window.palette();
    palette.setColor(QPalette::Active, QPalette::Highlight,
                     ToQColor(settings.ActiveCaptionColour()));
    palette.setColor(QPalette::Active, QPalette::HighlightedText,
                     ToQColor(settings.ActiveCaptionTextColour()));
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     ToQColor(settings.InactiveCaptionColour()));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     ToQColor(settings.InactiveCaptionTextColour()));
    palette.setColor(QPalette::All, QPalette::ToolTipBase, ToQColor(settings.TipColour()));
    palette.setColor(QPalette::All, QPalette::ToolTipText, ToQColor(settings.TipTextColour()));
    window.setPalette(palette);
    // Tooltips are drawn with the tooltip palette of the application, not the window's.
    QPalette tipPalette = QToolTip::palette();
    tipPalette.setColor(QPalette::All, QPalette::ToolTipBase, ToQColor(settings.TipColour()));
    tipPalette.setColor(QPalette::All, QPalette::ToolTipText, ToQColor(settings.TipTextColour()));
    tipPalette.setColor(QPalette::All, QPalette::Window, ToQColor(settings.TipColour()));
    tipPalette.setColor(QPalette::All, QPalette::WindowText, ToQColor(settings.TipTextColour()));
    // Applies to the whole application, so the skin attached last decides how tooltips look in
    // every window.
    QToolTip::setPalette(tipPalette);
    QToolTip::setFont(settings.TextFont());
    window.setFont(settings.TextFont());

    // Attaching again replaces the whole earlier set, but a window attached before keeps the
    // palette and font it was given.
    window_ = &window;
    activeStrip_ = std::move(activeStrip);
    inactiveStrip_ = std::move(inactiveStrip);
    buttons_ = std::move(buttons);
    borderPieces_ = std::move(borderPieces);
}

QPixmap SkinEngine::CaptionButtonImage(CaptionButton button, ButtonState state) const {
    // Button 1 in state 2 is image 1 * 3 + 2 = 5. The enumerators must follow the order used in
    // Attach, and a state must stay below kButtonStates, or the index lands on the next button's
    // images. An index beyond the list gives a null pixmap.
    const size_t index = static_cast<size_t>(button) * kButtonStates + static_cast<size_t>(state);
    return index < buttons_.size() ? buttons_[index] : QPixmap();
}

}  // namespace tevrano::ui
