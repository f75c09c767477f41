// Pictures for the video tests: slides with text, colour and fine lines (what an encoder
// finds hard), and a wipe from one to the next.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>

namespace tevrano::test {

inline QImage SlidePicture(int n, int width = 320, int height = 240) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    static const QColor kBackgrounds[] = {QColor(250, 250, 245), QColor(20, 40, 110),
                                          QColor(200, 60, 40), QColor(30, 140, 70)};
    const QColor background = kBackgrounds[n % 4];
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = background.lightness() > 128 ? Qt::black : Qt::white;
    painter.fillRect(0, 0, width, height / 6, QColor(255, 200, 0));
    QFont font("DejaVu Sans");
    font.setPixelSize(height / 10);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRect(10, height / 6, width - 20, height / 5), Qt::AlignLeft,
                     QString("Slide %1").arg(n));
    font.setPixelSize(height / 20);
    painter.setFont(font);
    for (int line = 0; line < 4; ++line) {
        painter.drawText(QRect(20, height * (8 + 2 * line) / 20, width - 40, height / 12),
                         Qt::AlignLeft,
                         QString("Point %1.%2: the quick brown fox").arg(n).arg(line));
    }
    painter.setBrush(QColor(0, 120, 255));
    painter.drawEllipse(QPoint(width * 3 / 4, height * 3 / 4), width / 10, width / 10);
    return image;
}

// `to` revealed over `from` from the left, `shown` of the way (0 to 1).
inline QImage Wipe(const QImage& from, const QImage& to, double shown) {
    QImage image = from.copy();
    QPainter painter(&image);
    const int width = static_cast<int>(to.width() * shown);
    painter.drawImage(QRect(0, 0, width, to.height()), to, QRect(0, 0, width, to.height()));
    return image;
}

// Random pixels: a frame that no encoder can make small.
inline QImage NoisePicture(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xff000000u | random.generate();
    }
    return image;
}

}  // namespace tevrano::test
