// Writes a small slideshow video with its page, as the conversion lays them out, for the
// page's browser test: make_show FOLDER FORMAT (mp4 or webm) SLIDES HOLD_SECONDS.
//
// FOLDER/Show.<format>: a lead-in of grey frames, then every slide wiped in over the last in
// ten frames at 31 per second and held for HOLD_SECONDS as one frame. Slide n is filled with
// ShowColour(n) (printed on standard output, one "n #rrggbb" line a slide) so that the test
// tells the frames apart by a pixel. FOLDER/Show.video.htm: the page, the slides titled
// "Title n", with the text "Text of slide n" and the notes "Notes of slide n" (so that the
// page has its captions); slide 2 has a link to https://example.org/two over its top-left
// quarter and a javascript: one, listed only. FOLDER/Show.poster.jpg: slide 1.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "video/VideoEncoder.h"
#include "video/VideoPage.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kTicks = 31000;
constexpr int kFrame = kTicks / 31;

QColor ShowColour(int n) {
    static const QColor kColours[] = {QColor(220, 40, 40),  QColor(40, 180, 60),
                                      QColor(40, 80, 220),  QColor(230, 200, 30),
                                      QColor(200, 60, 200), QColor(40, 200, 200)};
    return kColours[(n - 1) % 6];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_show FOLDER mp4|webm SLIDES HOLD_SECONDS\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    const std::string folder = argv[1];
    const std::string extension = argv[2];
    const int count = std::atoi(argv[3]);
    const double hold = std::atof(argv[4]);
    const auto holdTicks = static_cast<std::int64_t>(hold * kTicks);

    using namespace tevrano;
    video::VideoPageContent page;
    page.title = "Show";
    page.videoPath = folder + "/Show." + extension;
    page.width = kWidth;
    page.height = kHeight;
    page.hold = hold;

    std::vector<video::VideoChapter> chapters;
    std::int64_t at = 5 * kFrame;  // the lead-in
    for (int n = 1; n <= count; ++n) {
        const std::int64_t start = n == 1 ? 0 : at;
        at += 10 * kFrame + holdTicks;
        chapters.push_back({"Title " + std::to_string(n), start, at});
        video::VideoPageSlide slide{"Title " + std::to_string(n), double(start) / kTicks,
                                    double(at) / kTicks};
        slide.text = "Title " + std::to_string(n) + "\nText of slide " + std::to_string(n);
        slide.notes = "Notes of slide " + std::to_string(n);
        if (n == 2) {
            slide.links.push_back({"https://example.org/two", 0, 0, 0.5, 0.5});
            slide.links.push_back({"javascript:alert(2)", 0.5, 0.5, 0.5, 0.5});
        }
        page.slides.push_back(std::move(slide));
    }

    try {
        video::VideoEncoder encoder({page.videoPath, *video::VideoFormatForPath(page.videoPath),
                                     kWidth, kHeight, kTicks, chapters});
        QImage last(kWidth, kHeight, QImage::Format_RGB32);
        last.fill(QColor(0x33, 0x33, 0x33));
        std::int64_t t = 0;
        for (int k = 0; k < 5; ++k, t += kFrame)
            encoder.Add(last, {t, kFrame, k == 0});
        for (int n = 1; n <= count; ++n) {
            QImage slide(kWidth, kHeight, QImage::Format_RGB32);
            slide.fill(ShowColour(n));
            {
                QPainter painter(&slide);
                painter.setPen(Qt::white);
                QFont font;
                font.setPixelSize(60);
                painter.setFont(font);
                painter.drawText(QRect(0, 0, 120, 80), Qt::AlignCenter, QString::number(n));
            }
            for (int k = 1; k <= 10; ++k, t += kFrame) {
                QImage frame = last.copy();
                QPainter painter(&frame);
                const int width = kWidth * k / 11;
                painter.drawImage(QRect(0, 0, width, kHeight), slide, QRect(0, 0, width, kHeight));
                painter.end();
                encoder.Add(frame, {t, kFrame, false});
            }
            encoder.Add(slide, {t, holdTicks, true});
            t += holdTicks;
            if (n == 1)
                slide.save(QString::fromStdString(video::VideoPosterPath(page.videoPath)), "JPEG",
                           90);
            last = slide;
            std::printf("%d %s\n", n, ShowColour(n).name().toStdString().c_str());
        }
        encoder.Finish();
        video::WriteVideoPage(page);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_show: %s\n", e.what());
        return 1;
    }
    return 0;
}
