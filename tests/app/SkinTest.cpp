// The skin layer and the artwork it is given.
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QScreen>
#include <QToolTip>

#include "TestSupport.h"

namespace tevrano::test {
namespace {

using ui::SkinRgb;

// Follows the skin from its raw values to the finished window: how colours are packed, which
// settings the window records and in what order, what the engine cuts from the pictures and puts
// into the palette, and which settings it refuses. MakeWindow already returns a window with
// settings and an attached engine, so tests that call SelectNewSkin on it check a repeated
// skinning. The expected numbers are tied to the artwork, whose sizes, depth and magenta gaps are
// checked at the end; a changed picture usually means changes in several tests.
class SkinTest : public WindowTest {};

TEST(SkinColourTest, RedSitsInTheLowByte) {
    // 47 is 0x2F, 122 is 0x7A and 151 is 0x97, packed from the low byte upwards. QRgb has red and
    // blue the other way round, so the two must not be mixed.
    EXPECT_EQ(SkinRgb(47, 122, 151), 0x00977A2Fu);
    EXPECT_EQ(SkinRgb(255, 255, 255), 0x00FFFFFFu);
    EXPECT_EQ(SkinRgb(255, 0, 0), 0x000000FFu);
    // The top byte is zero, yet the result must be opaque: QColor compares alpha too, and this
    // constructor sets it to 255.
    EXPECT_EQ(ui::ToQColor(0x00977A2Fu), QColor(47, 122, 151));
}

TEST_F(SkinTest, SelectNewSkinPassesTheEighteenValuesInOrder) {
    auto window = MakeWindow();
    ASSERT_NE(window->SkinSettings, nullptr);
    const auto& given = window->SkinSettings->Assignments();
    // An assertion, because everything below indexes the list up to 17.
    ASSERT_EQ(given.size(), 18u);

    const char* names[] = {"SkinName",
                           "ActiveCaptionTextColour",
                           "ActiveCaptionColour",
                           "TipTextColour",
                           "InactiveCaptionTextColour",
                           "InactiveCaptionColour",
                           "TipColour",
                           "CaptionFont",
                           "TextFont",
                           "CaptionPicture",
                           "BorderPicture",
                           "CaptionHeight",
                           "CaptionButtonWidth",
                           "CaptionButtonHeight",
                           "CloseButtonLeft",
                           "MaximizeButtonLeft",
                           "MinimizeButtonLeft",
                           "BorderPieceCount"};
    for (size_t i = 0; i < 18; ++i) {
        // Failure messages count from 1, so index 7 is reported as value 8.
        EXPECT_EQ(given[i].property.toStdString(), names[i]) << "value " << i + 1;
    }
    EXPECT_EQ(given[0].value.toString(), QStringLiteral("Neo Classic"));
    // In the order of names 1 to 6. The last, 0x00D6BD7B, is red 0x7B, green 0xBD and blue 0xD6,
    // the QColor(123, 189, 214) expected of tooltips further down.
    const ui::SkinColour colours[] = {0x00FFFFFF, 0x00977A2F, 0,
                                      0x00FFFFFF, 0x00977A2F, 0x00D6BD7B};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(given[1 + i].value.value<ui::SkinColour>(), colours[i]) << "value " << i + 2;
    }
    // CaptionFont and TextFont both get the window's own font.
    for (size_t i : {7u, 8u}) {
        EXPECT_EQ(given[i].value.value<QFont>(), window->font()) << "value " << i + 1;
    }
    // QImage compares contents, so the setting may hold a copy of the picture.
    EXPECT_EQ(given[9].value.value<QImage>(), window->picResource[0]->pixmap().toImage());
    EXPECT_EQ(given[10].value.value<QImage>(), window->picResource[1]->pixmap().toImage());
    // Belongs to names 11 to 17, from CaptionHeight to BorderPieceCount.
    const int numbers[] = {19, 20, 20, 140, 240, 400, 7};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(given[11 + i].value.toInt(), numbers[i]) << "value " << i + 12;
    }
    ASSERT_NE(window->Skinner, nullptr);
    EXPECT_EQ(window->Skinner->AttachedWindow(), window.get());
}

TEST_F(SkinTest, SelectNewSkinReplacesTheEarlierObjects) {
    // Declared before the window, so it outlives the factory lambda that holds a reference to it.
    int created = 0;
    app::frmMainOptions options;
    options.programFolder = program.q();
    options.messages = &messages;
    // Counts how often the window asks for an engine: once during Load and once more for each
    // later SelectNewSkin.
    options.createSkinEngine = [&] {
        ++created;
        return std::make_unique<ui::SkinEngine>();
    };
    app::frmMain window(options);
    window.Load();
    EXPECT_EQ(created, 1);
    // Kept only to compare addresses and never dereferenced, as the object is gone after the next
    // call. The comparison relies on the new settings being made before the old ones are freed,
    // since a freed address can be used again.
    const ui::SkinSettings* firstSettings = window.SkinSettings.get();
    window.SelectNewSkin();
    EXPECT_EQ(created, 2);
    EXPECT_NE(window.SkinSettings.get(), firstSettings);
    // Still 18 and not 36: the new settings start empty and do not add to the earlier list.
    EXPECT_EQ(window.SkinSettings->Assignments().size(), 18u);
    EXPECT_EQ(window.Skinner->AttachedWindow(), &window);
}

TEST_F(SkinTest, AttachAppliesTheColoursAndKeepsTheLayout) {
    auto window = MakeWindow();
    std::vector<std::pair<QWidget*, QRect>> before;
    // findChildren searches the whole tree, so controls inside the page frames are covered too.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        before.emplace_back(child, child->geometry());
    }
    const QSize size = window->size();
    window->SelectNewSkin();
    for (const auto& [child, rect] : before) {
        EXPECT_EQ(child->geometry(), rect) << child->objectName().toStdString();
    }
    EXPECT_EQ(window->size(), size);

    const QPalette palette = window->palette();
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Highlight), QColor(47, 122, 151));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::HighlightedText), QColor(255, 255, 255));
    // The inactive caption has the same colour as the active one, so both palette groups must
    // agree.
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight), QColor(47, 122, 151));
    EXPECT_EQ(palette.color(QPalette::ToolTipBase), QColor(123, 189, 214));
    EXPECT_EQ(palette.color(QPalette::ToolTipText), QColor(0, 0, 0));
    // Tooltips are drawn with a palette of their own, shared by the application, so the window's
    // palette alone would not colour them.
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(123, 189, 214));
    // The banner keeps its own colours under the skin.
    EXPECT_EQ(window->lblStage->palette().color(QPalette::WindowText), QColor(0, 0, 192));
}

TEST_F(SkinTest, AttachCutsThePicturesWithMagentaTransparent) {
    auto window = MakeWindow();
    const ui::SkinEngine& engine = *window->Skinner;
    // The height is the CaptionHeight setting, 19.
    EXPECT_EQ(engine.ActiveCaptionStrip().size(), QSize(140, 19));
    EXPECT_EQ(engine.InactiveCaptionStrip().size(), QSize(140, 19));
    using B = ui::SkinEngine::CaptionButton;
    using S = ui::SkinEngine::ButtonState;
    for (B button : {B::Close, B::Maximize, B::Minimize}) {
        for (S state : {S::Normal, S::Hot, S::Pressed}) {
            const QImage image = engine.CaptionButtonImage(button, state).toImage();
            // The pixel reads below need the full 20 by 20 image, hence an assertion.
            ASSERT_EQ(image.size(), QSize(20, 20));
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "magenta corner is transparent";
            // The middle of the button must stay opaque, so only the magenta around it may be
            // cleared.
            EXPECT_EQ(qAlpha(image.pixel(10, 10)), 255);
        }
    }
    // The border picture is 70 pixels wide and is cut into 7 pieces, which gives 10 pixels each.
    ASSERT_EQ(engine.BorderPieces().size(), 7u);
    for (const QPixmap& piece : engine.BorderPieces()) {
        EXPECT_EQ(piece.size(), QSize(10, 10));
    }
}

// One way to make good settings unusable: spoil changes the copy it is given, and name shows up in
// the failure trace.
struct BadSkin {
    const char* name;
    std::function<void(ui::SkinSettings&)> spoil;
};

TEST_F(SkinTest, AttachRefusesSettingsThatDoNotFitThePicturesAndChangesNothing) {
    // The numbers only just miss. A picture cut to 300 columns ends before MinimizeButtonLeft at
    // 400. One strip of 26 rows would fit into the 50 rows, but two need 52. A button at 600
    // leaves 40 of the 640 columns, room for two images of 20 while a button has three states. And
    // 70 columns cannot be split evenly into 4 pieces.
    const BadSkin cases[] = {
        {"no caption picture", [](ui::SkinSettings& s) { s.SetCaptionPicture(QImage()); }},
        {"no border picture", [](ui::SkinSettings& s) { s.SetBorderPicture(QImage()); }},
        {"caption picture too small",
         [](ui::SkinSettings& s) { s.SetCaptionPicture(s.CaptionPicture().copy(0, 0, 300, 50)); }},
        {"strips taller than the picture", [](ui::SkinSettings& s) { s.SetCaptionHeight(26); }},
        {"button beyond the right edge", [](ui::SkinSettings& s) { s.SetMinimizeButtonLeft(600); }},
        {"pieces do not divide the border", [](ui::SkinSettings& s) { s.SetBorderPieceCount(4); }},
        {"no pieces", [](ui::SkinSettings& s) { s.SetBorderPieceCount(0); }},
    };
    auto window = MakeWindow();
    for (const BadSkin& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case, so that exactly one setting is wrong and the window's own settings
        // stay whole.
        ui::SkinSettings settings = *window->SkinSettings;
        c.spoil(settings);
        // An unskinned widget is needed here; the window already has the skin's colours, so a
        // partial change might not show on it.
        QWidget fresh;
        const QPalette palette = fresh.palette();
        ui::SkinEngine engine;
        EXPECT_THROW(engine.Attach(fresh, settings), ui::SkinError);
        // After a refusal the engine has no window and the palette is as before, so Attach must
        // finish its checks before it changes anything.
        EXPECT_EQ(engine.AttachedWindow(), nullptr);
        EXPECT_EQ(fresh.palette(), palette);
    }
}

TEST_F(SkinTest, WindowAddOnIsGivenThreeAndTheWindowAndCentresIt) {
    auto window = MakeWindow();
    ASSERT_NE(window->WindowAddOn, nullptr);
    EXPECT_EQ(window->WindowAddOn->Options(), 3);
    EXPECT_EQ(window->WindowAddOn->Window(), window.get());
    // The frame's size is only known once the window is shown, so the position is measured after
    // this.
    window->show();
    const QRect area = window->screen()->availableGeometry();
    const QPoint centre = window->frameGeometry().center();
    // QRect::center() works in whole pixels, so odd and even sizes can differ slightly; two pixels
    // are allowed for it.
    EXPECT_LE(std::abs(centre.x() - area.center().x()), 2);
    EXPECT_LE(std::abs(centre.y() - area.center().y()), 2);
}

TEST(WindowAddOnTest, KeepsABigWindowInsideTheScreenAndRefusesBadInput) {
    QWidget big;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    // 200 pixels too wide to fit, so both side edges cannot be inside. The left edge must then
    // win, which is why it is compared exactly below.
    big.resize(area.width() + 200, 100);
    big.move(area.right() - 10, area.bottom() - 10);
    ui::WindowAddOn addOn;
    addOn.SetOptions(ui::WindowAddOn::KeepOnScreen);
    addOn.SetWindow(big);
    big.show();
    EXPECT_EQ(big.frameGeometry().left(), area.left());
    EXPECT_LE(big.frameGeometry().bottom(), area.bottom());

    // 4 is the first value above the 3 that the wizard's window uses; negative values are refused
    // as well.
    EXPECT_THROW(addOn.SetOptions(4), std::invalid_argument);
    EXPECT_THROW(addOn.SetOptions(-1), std::invalid_argument);
    // A widget with a parent is not a window of its own, so it is refused.
    QWidget child(&big);
    EXPECT_THROW(addOn.SetWindow(child), std::invalid_argument);
}

TEST(ArtworkTest, PicturesHaveTheirSizesAndFormats) {
    struct Picture {
        const char* resource;
        QByteArray format;
        QSize size;
    };
    const Picture pictures[] = {
        {":/assets/side.jpg", "jpeg", QSize(100, 290)},
        {":/assets/skin1.bmp", "bmp", QSize(640, 50)},
        {":/assets/skin2.bmp", "bmp", QSize(70, 10)},
        {":/assets/icon16.png", "png", QSize(16, 16)},
        {":/assets/icon32.png", "png", QSize(32, 32)},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.resource);
        QImageReader reader(QString::fromLatin1(p.resource));
        // The format is Qt's name for it, "jpeg", although the file name ends in jpg.
        EXPECT_EQ(reader.format(), p.format);
        const QImage image = reader.read();
        EXPECT_EQ(image.size(), p.size);
    }
    // Both skin pictures are 24-bit bitmaps (bits per pixel at offset 28 of the file).
    for (const char* bmp : {":/assets/skin1.bmp", ":/assets/skin2.bmp"}) {
        QFile file(QString::fromLatin1(bmp));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The bit depth takes two bytes, 28 and 29, low byte first, so 30 bytes reach just past it
        // and the low byte alone can hold 24.
        const QByteArray header = file.read(30);
        ASSERT_EQ(header.size(), 30);
        EXPECT_EQ(header.left(2), QByteArray("BM"));
        EXPECT_EQ(static_cast<unsigned char>(header[28]), 24) << bmp;
    }
    // The icon uses no more than sixteen colours.
    for (const char* icon : {":/assets/icon16.png", ":/assets/icon32.png"}) {
        const QImage image(QString::fromLatin1(icon));
        // QRgb includes alpha, so the same colour at two opacities counts twice. An icon that
        // failed to load would count no colours here; the size check above catches that case.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                colours.insert(image.pixel(x, y));
            }
        }
        EXPECT_LE(colours.size(), 16) << icon;
    }
    // Magenta lies between the images of the caption picture.
    const QImage caption(QStringLiteral(":/assets/skin1.bmp"));
    // The points lie between the button positions 140, 240 and 400, to the right of the last
    // button, and near the bottom edge.
    for (QPoint gap : {QPoint(220, 5), QPoint(300, 10), QPoint(10, 45), QPoint(630, 2)}) {
        EXPECT_EQ(caption.pixelColor(gap), QColor(255, 0, 255)) << gap.x() << "," << gap.y();
    }
    // A picture filled entirely with magenta would pass the loop above; this point inside the
    // caption strip rules that out.
    EXPECT_NE(caption.pixelColor(QPoint(5, 5)), QColor(255, 0, 255));
}

}  // namespace
}  // namespace tevrano::test
