// Draws the window's artwork into the folder given as the only argument:
//   side.jpg    side picture, 100 x 290, baseline JPEG
//   skin1.bmp   caption picture, 640 x 50, 24-bit, magenta between the images
//   skin2.bmp   border picture, 70 x 10, 24-bit, seven 10 x 10 pieces
//   icon16.png, icon32.png   window icon, 16 colours
//   icons/tevrano-<size>.png, icons/tevrano.svg   the desktop icon (menu, launcher, file
//                            manager) at the theme's usual sizes and as a scalable picture
// Build with the target tevrano_make_artwork; the results are kept in the repository.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// These five colours are shared by the side picture, the two skin pictures and the desktop icon,
// so changing a value here recolours several outputs at once. Icon() does not use them; it paints
// with colours from its own fixed palette.
const QColor kTeal(47, 122, 151);
const QColor kLightBlue(123, 189, 214);
const QColor kNavy(16, 40, 72);
const QColor kMagenta(255, 0, 255);
const QColor kPlayRed(204, 24, 24);

// A negative quality leaves the writer at its format's default; only the JPEG call passes a value.
// A failed write ends the whole program with status 1, so callers need no check, and pictures
// saved before it stay on disk.
void Save(const QImage& image, const QString& path, const char* format, int quality = -1) {
    QImageWriter writer(path, format);
    if (quality >= 0) {
        writer.setQuality(quality);
    }
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        std::exit(1);
    }
}

// All measures scale with radius. The ring's pen is centred on the ellipse's edge, so the drawing
// reaches radius / 12 beyond it: radius 22 gives a pen about 3.7 wide and an outer reach of about
// 23.8. The painter is left with no pen and a white brush.
void DrawPlay(QPainter& p, QPointF centre, double radius) {
    p.setPen(QPen(Qt::white, radius / 6));
    p.setBrush(kPlayRed);
    p.drawEllipse(centre, radius, radius);
    QPainterPath triangle;
    triangle.moveTo(centre + QPointF(-radius * 0.35, -radius * 0.5));
    triangle.lineTo(centre + QPointF(radius * 0.55, 0));
    triangle.lineTo(centre + QPointF(-radius * 0.35, radius * 0.5));
    triangle.closeSubpath();
    // Without this the triangle would be outlined with the ring's thick pen and come out larger
    // than its path.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(triangle);
}

QImage SidePicture() {
    QImage image(100, 290, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 290);
    sky.setColorAt(0, kLightBlue);
    sky.setColorAt(0.45, kTeal);
    sky.setColorAt(1, kNavy);
    p.fillRect(image.rect(), sky);
    // A film strip down the left edge.
    p.fillRect(QRect(0, 0, 14, 290), QColor(20, 20, 28));
    p.setBrush(QColor(230, 230, 230));
    p.setPen(Qt::NoPen);
    // The holes start at y = 4, 16 and so on up to 280. That last one ends at 286, so none is cut
    // off by the bottom edge. Their x range, 3.5 to 10.5, centres them in the 14 pixel strip.
    for (int y = 4; y < 290; y += 12) {
        p.drawRoundedRect(QRectF(3.5, y, 7, 6), 1.5, 1.5);
    }
    // Three slides fanned out, the front one with a picture on it.
    const double angles[] = {-14, -6, 3};
    // Painted back to front: the slide with i == 2 comes last and lies on top, which is why only
    // that one gets content.
    for (int i = 0; i < 3; ++i) {
        // Translation and rotation accumulate on the painter, so each slide starts from the saved
        // state. Without the matching restore() the second slide would be placed relative to the
        // first, and the arrow below would be drawn tilted.
        p.save();
        // Moving the origin before rotating makes each slide turn about its own point, (57, 92),
        // (57, 96) and (57, 100), instead of about the picture's corner.
        p.translate(57, 92 + i * 4);
        p.rotate(angles[i]);
        p.setPen(QPen(QColor(0, 0, 0, 90), 1));
        p.setBrush(QColor(0, 0, 0, 60));
        // The shadow is the sheet's own rectangle shifted by 2 in both directions; it has to be
        // drawn before the sheet that covers most of it.
        p.drawRect(QRectF(-30, -22, 62, 46));
        p.setPen(QPen(QColor(70, 70, 70), 1));
        p.setBrush(i == 2 ? QColor(255, 255, 255) : QColor(225, 235, 240));
        p.drawRect(QRectF(-32, -24, 62, 46));
        if (i == 2) {
            p.fillRect(QRectF(-27, -19, 52, 6), kTeal);
            p.fillRect(QRectF(-27, -9, 30, 3), QColor(150, 150, 150));
            p.fillRect(QRectF(-27, -3, 36, 3), QColor(150, 150, 150));
            p.fillRect(QRectF(-27, 3, 24, 3), QColor(150, 150, 150));
            p.setBrush(QColor(240, 170, 40));
            p.setPen(Qt::NoPen);
            // Qt takes pie angles in sixteenths of a degree, counter-clockwise from three o'clock.
            // Starting at 90 and sweeping 270 leaves the upper right quarter open.
            p.drawPie(QRectF(6, -6, 22, 22), 90 * 16, 270 * 16);
        }
        p.restore();
    }
    // An arrow down to the movie.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    // x = 57 is the middle of the area right of the film strip, (14 + 100) / 2. The shaft ends at
    // 170, inside the head that spans 166 to 180, so its round cap is hidden.
    p.drawLine(QPointF(57, 132), QPointF(57, 170));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    QPainterPath head;
    head.moveTo(47, 166);
    head.lineTo(67, 166);
    head.lineTo(57, 180);
    head.closeSubpath();
    p.drawPath(head);
    DrawPlay(p, QPointF(57, 215), 22);
    // A soft highlight along the top.
    QLinearGradient shine(0, 0, 0, 40);
    shine.setColorAt(0, QColor(255, 255, 255, 110));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    // Starts at x = 14 to leave the film strip without the highlight.
    p.fillRect(QRect(14, 0, 86, 40), shine);
    p.end();
    return image;
}

// Draws one button in a cell 20 pixels wide starting at left. The box's outline covers left + 1 to
// left + 19, so neighbouring cells do not touch. state indexes the three faces and must be 0 to 2;
// a glyph other than 0 or 1 is drawn as minimise.
void DrawButton(QPainter& p, int left, int state, int glyph) {
    const QColor faces[] = {kTeal, kLightBlue, kNavy};
    const QRectF box(left + 1.5, 1.5, 17, 17);
    p.setPen(QPen(QColor(255, 255, 255), 1));
    p.setBrush(faces[state]);
    p.drawRoundedRect(box, 3, 3);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap));
    p.setBrush(Qt::NoBrush);
    // The 8 x 8 glyph area is centred in the box: both have their middle at left + 10, y = 10.
    const double x = left + 6, y = 6;
    switch (glyph) {
        case 0:  // close
            p.drawLine(QPointF(x, y), QPointF(x + 8, y + 8));
            p.drawLine(QPointF(x + 8, y), QPointF(x, y + 8));
            break;
        case 1:  // maximise
            p.drawRect(QRectF(x, y, 8, 8));
            break;
        default:  // minimise
            p.drawLine(QPointF(x, y + 8), QPointF(x + 8, y + 8));
            break;
    }
}

QImage CaptionPicture() {
    QImage image(640, 50, QImage::Format_RGB32);
    // Whatever is not painted afterwards keeps this colour, so it fills the gaps between the
    // strips and the button groups.
    image.fill(kMagenta);
    QPainter p(&image);
    // Active and inactive caption strips, 19 pixels high, left of the first button.
    QLinearGradient active(0, 0, 140, 0);
    active.setColorAt(0, kTeal);
    active.setColorAt(1, kLightBlue);
    p.fillRect(QRect(0, 0, 140, 19), active);
    QLinearGradient inactive(0, 0, 140, 0);
    inactive.setColorAt(0, QColor(128, 128, 128));
    inactive.setColorAt(1, QColor(192, 192, 192));
    p.fillRect(QRect(0, 19, 140, 19), inactive);
    // Switched on only after the strips, whose edges lie on whole pixels; the rounded buttons and
    // the diagonal cross need it.
    p.setRenderHint(QPainter::Antialiasing);
    const int lefts[] = {140, 240, 400};
    // Each button has three cells side by side, one for each state. The groups start at x = 140,
    // 240 and 400, so the maximise button (1) in state 2 is drawn at 240 + 2 * 20 = 280.
    for (int button = 0; button < 3; ++button) {
        for (int state = 0; state < 3; ++state) {
            DrawButton(p, lefts[button] + state * 20, state, button);
        }
    }
    p.end();
    return image.convertToFormat(QImage::Format_RGB888);
}

QImage BorderPicture() {
    // Pieces: top-left, top, top-right, side, bottom-left, bottom, bottom-right.
    QImage image(70, 10, QImage::Format_RGB32);
    // The bands cover only five pixels of a piece's ten, so the inner part of each piece stays
    // magenta.
    image.fill(kMagenta);
    QPainter p(&image);
    // Ordered from the outer edge inwards. For the corners to join the straight pieces, each band
    // must have the same shade and the same distance from the edge in all of them.
    const QColor shades[] = {kNavy, kTeal, kLightBlue, kTeal, kNavy};
    for (int piece = 0; piece < 7; ++piece) {
        const int x0 = piece * 10;
        for (int band = 0; band < 5; ++band) {
            p.setPen(shades[band]);
            switch (piece) {
                case 1:
                case 5:
                    p.drawLine(x0, piece == 1 ? band : 9 - band, x0 + 9,
                               piece == 1 ? band : 9 - band);
                    break;
                case 3:
                    p.drawLine(x0 + band, 0, x0 + band, 9);
                    break;
                default: {
                    // A corner band is an L of two lines meeting at (x, y), its distance from both
                    // outer edges being the band number. For piece 2, the top right, band 1 gives
                    // y = 1 and x = 20 + 9 - 1 = 28: one line from (20, 1) to (28, 1), the other
                    // from (28, 1) down to (28, 9).
                    const bool top = piece == 0 || piece == 2;
                    const bool left = piece == 0 || piece == 4;
                    const int y = top ? band : 9 - band;
                    const int x = left ? x0 + band : x0 + 9 - band;
                    p.drawLine(left ? x : x0, y, left ? x0 + 9 : x, y);
                    p.drawLine(x, top ? y : 0, x, top ? 9 : y);
                }
            }
        }
    }
    p.end();
    return image.convertToFormat(QImage::Format_RGB888);
}

// The design is laid out on a 16 x 16 grid and multiplied by s, so at size 32 the white window at
// 1, 2 with 14 x 10 units becomes 2, 4 with 28 x 20 pixels.
QImage Icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(QColor(0, 128, 128));
    QPainter p(&image);
    const double s = size / 16.0;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1 * s, 2 * s, 14 * s, 10 * s));
    p.setBrush(QColor(0, 0, 128));
    p.drawRect(QRectF(2 * s, 3 * s, 12 * s, 2 * s));
    // At 16 pixels the circle and triangle keep hard edges; larger sizes are smoothed, and the
    // blended edge pixels are reduced to palette colours by the conversion below.
    p.setRenderHint(QPainter::Antialiasing, size > 16);
    p.setBrush(QColor(255, 0, 0));
    p.drawEllipse(QRectF(7 * s, 7 * s, 8 * s, 8 * s));
    p.setBrush(Qt::white);
    QPainterPath triangle;
    triangle.moveTo(9.6 * s, 8.9 * s);
    triangle.lineTo(13 * s, 11 * s);
    triangle.lineTo(9.6 * s, 13.1 * s);
    triangle.closeSubpath();
    p.drawPath(triangle);
    p.end();
    // The sixteen colours of the classic VGA palette.
    const QList<QRgb> vga = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                             0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                             0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
    // Threshold dithering takes the closest palette entry for each pixel instead of scattering
    // dots. The flat colours painted above are all palette entries, so they come through
    // unchanged.
    return image.convertToFormat(QImage::Format_Indexed8, vga, Qt::ThresholdDither);
}

// The desktop icon, on a canvas of 256 x 256 units: a rounded tile in the skin's colours,
// a slide on it and the movie's red play button. Kept as a list of shapes so that the PNG
// sizes and the SVG are drawn from the same geometry.
struct IconShape {
    // Both DesktopIconPicture() and DesktopIconSvg() switch on the kind, so a new one needs a case
    // in each, or the PNG and SVG icons will differ.
    enum Kind { Tile, Rect, Circle, Triangle } kind;
    QRectF box;             // Tile, Rect; Circle: the circle's bounding box
    QList<QPointF> points;  // Triangle
    // Left invalid for the Tile, which is painted with the kTileStops gradient instead.
    QColor fill;
    double radius = 0;  // corner radius of Tile and Rect
    QColor stroke;      // invalid: none
    double strokeWidth = 0;
};

IconShape Box(IconShape::Kind kind, QRectF box, QColor fill, double radius) {
    // The values are matched to the members by position, so reordering the fields of IconShape
    // means changing this line too. Points and stroke start empty; callers fill them in afterwards
    // where needed.
    IconShape shape{kind, box, {}, fill, radius, QColor(), 0};
    return shape;
}

// The list order is the painting order, back to front: tile, slide shadow, slide, its title bar
// and text lines, then the play button. The shadow is the slide's rectangle moved by 8 units.
QList<IconShape> DesktopIcon() {
    const QColor grey(150, 150, 150);
    // The circle has its centre at (180, 180) and radius 56. Half of the 12 unit stroke lies
    // outside it, so it reaches 242, still within the tile's edge at 248.
    IconShape play = Box(IconShape::Circle, QRectF(124, 124, 112, 112), kPlayRed, 0);
    play.stroke = Qt::white;
    play.strokeWidth = 12;
    IconShape triangle = Box(IconShape::Triangle, QRectF(), Qt::white, 0);
    triangle.points = {QPointF(162, 149), QPointF(210, 180), QPointF(162, 211)};
    return {
        Box(IconShape::Tile, QRectF(8, 8, 240, 240), QColor(), 44),
        Box(IconShape::Rect, QRectF(42, 56, 180, 134), QColor(0, 0, 0, 70), 8),
        Box(IconShape::Rect, QRectF(34, 48, 180, 134), Qt::white, 8),
        Box(IconShape::Rect, QRectF(52, 66, 144, 26), kTeal, 4),
        Box(IconShape::Rect, QRectF(52, 106, 84, 12), grey, 3),
        Box(IconShape::Rect, QRectF(52, 128, 100, 12), grey, 3),
        Box(IconShape::Rect, QRectF(52, 150, 64, 12), grey, 3),
        play,
        triangle,
    };
}

// The tile's gradient, top to bottom.
const QList<std::pair<double, QColor>> kTileStops = {{0, kLightBlue}, {0.5, kTeal}, {1, kNavy}};

QImage DesktopIconPicture(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the area outside the rounded tile is never painted,
    // so it must be cleared first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes keep their 256 unit coordinates and the painter shrinks them, stroke widths included.
    // At size 16 the tile's 8 to 248 becomes 0.5 to 15.5, and the ring's stroke 0.75 pixels.
    p.scale(size / 256.0, size / 256.0);
    for (const IconShape& shape : DesktopIcon()) {
        // Set for every shape, because the triangle follows the stroked circle and would otherwise
        // inherit its white outline.
        p.setPen(shape.stroke.isValid() ? QPen(shape.stroke, shape.strokeWidth) : QPen(Qt::NoPen));
        if (shape.kind == IconShape::Tile) {
            // The gradient spans the tile's box, not the canvas, to match the SVG, where y1 = 0
            // and y2 = 1 are relative to the filled shape.
            QLinearGradient tile(0, shape.box.top(), 0, shape.box.bottom());
            for (const auto& [at, colour] : kTileStops) {
                tile.setColorAt(at, colour);
            }
            p.setBrush(tile);
        } else {
            p.setBrush(shape.fill);
        }
        switch (shape.kind) {
            case IconShape::Tile:
            case IconShape::Rect:
                p.drawRoundedRect(shape.box, shape.radius, shape.radius);
                break;
            case IconShape::Circle:
                p.drawEllipse(shape.box);
                break;
            case IconShape::Triangle:
                p.drawPolygon(QPolygonF(shape.points));
                break;
        }
    }
    p.end();
    return image;
}

// The hex name carries no alpha, so a translucent colour gets a separate opacity attribute. The
// slide shadow, black with alpha 70, yields fill="#000000" fill-opacity="0.275".
QString SvgColour(const QColor& colour) {
    QString text = QStringLiteral("fill=\"%1\"").arg(colour.name(QColor::HexRgb));
    if (colour.alpha() != 255) {
        text += QStringLiteral(" fill-opacity=\"%1\"").arg(colour.alphaF(), 0, 'g', 3);
    }
    return text;
}

QString DesktopIconSvg() {
    QString svg = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 256 256\">\n"
        "  <defs>\n    <linearGradient id=\"tile\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n");
    for (const auto& [at, colour] : kTileStops) {
        svg += QStringLiteral("      <stop offset=\"%1\" stop-color=\"%2\"/>\n")
                   .arg(at)
                   .arg(colour.name(QColor::HexRgb));
    }
    svg += QStringLiteral("    </linearGradient>\n  </defs>\n");
    for (const IconShape& shape : DesktopIcon()) {
        // The tile refers to the gradient defined above by its id, so the two spellings of "tile"
        // must agree.
        QString paint = shape.kind == IconShape::Tile ? QStringLiteral("fill=\"url(#tile)\"")
                                                      : SvgColour(shape.fill);
        if (shape.stroke.isValid()) {
            paint += QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"")
                         .arg(shape.stroke.name(QColor::HexRgb))
                         .arg(shape.strokeWidth);
        }
        const QRectF& b = shape.box;
        switch (shape.kind) {
            case IconShape::Tile:
            case IconShape::Rect:
                // Each arg() call replaces the lowest numbered marker left, so the calls must
                // follow the marker order. The white slide gives x 34, y 48, width 180, height 134
                // and rx 8; SVG uses rx for the vertical radius too when ry is absent.
                svg += QStringLiteral(
                           "  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" %6/>\n")
                           .arg(b.x())
                           .arg(b.y())
                           .arg(b.width())
                           .arg(b.height())
                           .arg(shape.radius)
                           .arg(paint);
                break;
            case IconShape::Circle:
                // SVG wants a centre and radius, so they are derived from the bounding box: 124 +
                // 112 / 2 = 180 and 112 / 2 = 56. The width alone decides the radius, so the box
                // must be square.
                svg += QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" %4/>\n")
                           .arg(b.center().x())
                           .arg(b.center().y())
                           .arg(b.width() / 2)
                           .arg(paint);
                break;
            case IconShape::Triangle: {
                // Builds the point list in SVG's form, here "162,149 210,180 162,211".
                QStringList points;
                for (const QPointF& point : shape.points) {
                    points << QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
                }
                svg += QStringLiteral("  <polygon points=\"%1\" %2/>\n")
                           .arg(points.join(QLatin1Char(' ')))
                           .arg(paint);
                break;
            }
        }
    }
    svg += QStringLiteral("</svg>\n");
    return svg;
}

// The sizes of the hicolor icon theme that the desktop looks in.
constexpr int kDesktopIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

int main(int argc, char** argv) {
    // Created before the argument check because Qt removes the options it recognises, such as
    // -platform, from argc and argv; only what remains is counted.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The target folder must already exist: the image writer does not create it, so a missing one
    // stops the program at this first picture.
    Save(SidePicture(), folder + "/side.jpg", "jpeg", 92);
    Save(CaptionPicture(), folder + "/skin1.bmp", "bmp");
    Save(BorderPicture(), folder + "/skin2.bmp", "bmp");
    Save(Icon(16), folder + "/icon16.png", "png");
    Save(Icon(32), folder + "/icon32.png", "png");
    // Has to precede the loop below, whose files go into this subfolder; an existing folder is no
    // error.
    QDir(folder).mkpath(QStringLiteral("icons"));
    for (const int size : kDesktopIconSizes) {
        Save(DesktopIconPicture(size), folder + QStringLiteral("/icons/tevrano-%1.png").arg(size),
             "png");
    }
    QFile svg(folder + QStringLiteral("/icons/tevrano.svg"));
    // The SVG is text and so does not go through Save(). The write is attempted only if opening
    // succeeded, and a failure of either gives the same message and status 1, as Save() does.
    if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        svg.write(DesktopIconSvg().toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    return 0;
}
