// What the video tests see of a video, through FFmpeg's own programs (ffprobe, ffmpeg) and
// never through the code under test: the stream, its packets, its chapters, the boxes at the
// top of an MP4, and a decoded frame compared with a picture.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRect>
#include <QStringList>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace tevrano::test {

// A program's standard output; empty when it failed (its error output then in `error`).
inline QByteArray RunTool(const QString& program, const QStringList& arguments,
                          std::string* error = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

struct ProbedPacket {
    double pts = 0;
    double duration = 0;  // up to the next frame; the last one's up to the stream's end
    bool key = false;
};

struct ProbedChapter {
    double start = 0;
    double end = 0;
    std::string title;
};

struct ProbedVideo {
    std::string container;  // ffprobe's format_name
    std::string codec;
    std::string pixelFormat;
    std::string colorRange, colorSpace, colorPrimaries, colorTransfer;
    int width = 0;
    int height = 0;
    double duration = 0;  // the container's
    int decodedFrames = 0;
    std::vector<ProbedPacket> packets;  // in presentation order
    std::vector<ProbedChapter> chapters;
};

inline double Number(const QJsonValue& value) {
    return value.isString() ? value.toString().toDouble() : value.toDouble();
}

inline ProbedVideo Probe(const std::string& path) {
    ProbedVideo video;
    const QByteArray json =
        RunTool("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                            "-show_format", "-show_streams", "-show_chapters", "-show_packets",
                            "-of", "json", QString::fromStdString(path)});
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    video.container = root["format"]["format_name"].toString().toStdString();
    video.duration = Number(root["format"]["duration"]);
    const QJsonObject stream = root["streams"][0].toObject();
    video.codec = stream["codec_name"].toString().toStdString();
    video.pixelFormat = stream["pix_fmt"].toString().toStdString();
    video.colorRange = stream["color_range"].toString().toStdString();
    video.colorSpace = stream["color_space"].toString().toStdString();
    video.colorPrimaries = stream["color_primaries"].toString().toStdString();
    video.colorTransfer = stream["color_transfer"].toString().toStdString();
    video.width = stream["width"].toInt();
    video.height = stream["height"].toInt();
    video.decodedFrames = static_cast<int>(Number(stream["nb_read_frames"]));
    for (const QJsonValue& p : root["packets"].toArray()) {
        video.packets.push_back({Number(p["pts_time"]), Number(p["duration_time"]),
                                 p["flags"].toString().startsWith('K')});
    }
    std::sort(video.packets.begin(), video.packets.end(),
              [](const ProbedPacket& a, const ProbedPacket& b) { return a.pts < b.pts; });
    // Neither container keeps a duration on every frame: a frame lasts until the next one,
    // and the last one until the end of the stream (MP4) or of the file (WebM).
    const double end =
        stream["duration"].isUndefined() ? video.duration : Number(stream["duration"]);
    for (std::size_t i = 0; i < video.packets.size(); ++i) {
        video.packets[i].duration =
            (i + 1 < video.packets.size() ? video.packets[i + 1].pts : end) - video.packets[i].pts;
    }
    for (const QJsonValue& c : root["chapters"].toArray()) {
        video.chapters.push_back({Number(c["start_time"]), Number(c["end_time"]),
                                  c["tags"]["title"].toString().toStdString()});
    }
    return video;
}

// The four-letter types of an MP4's top-level boxes, in file order.
inline std::vector<std::string> TopLevelBoxes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> boxes;
    for (;;) {
        unsigned char head[16];
        if (!in.read(reinterpret_cast<char*>(head), 8))
            break;
        std::uint64_t size =
            (std::uint64_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
        boxes.emplace_back(reinterpret_cast<char*>(head + 4), 4);
        std::uint64_t header = 8;
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(head + 8), 8))
                break;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | head[i];
            header = 16;
        }
        if (size == 0 || size < header)
            break;
        in.seekg(static_cast<std::streamoff>(size - header), std::ios::cur);
    }
    return boxes;
}

// The first frame that starts at `seconds` or later (within the 2 ms that a WebM rounds its
// times by), decoded by ffmpeg into RGB with the BT.709 matrix in the limited range (what the
// video says it holds). A null image when there is none.
inline QImage DecodedFrame(const std::string& path, double seconds, int width, int height) {
    const QByteArray rgb = RunTool(
        "ffmpeg",
        {"-v", "error", "-ss", QString::number(std::max(0.0, seconds - 0.002), 'f', 4), "-i",
         QString::fromStdString(path), "-frames:v", "1", "-vf",
         "scale=in_color_matrix=bt709:in_range=tv:flags=bicubic+accurate_rnd+full_chroma_int", "-f",
         "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (rgb.size() != width * height * 3)
        return {};
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), rgb.constData() + y * width * 3, width * 3);
    return image;
}

// The peak signal-to-noise ratio of two pictures of one size in their luma (BT.709 weights),
// in dB: 99 for equal ones, 0 for pictures of different sizes. Luma, as video codecs keep the
// colour at half the resolution: a coloured edge differs at every 4:2:0 conversion.
inline double Psnr(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    const auto luma = [](const uchar* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; };
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width(); ++i) {
            const double d = luma(p + 3 * i) - luma(q + 3 * i);
            sum += d * d;
        }
    }
    const double mse = sum / (double(x.width()) * x.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The mean colour of a part of a picture, as R, G, B.
inline std::array<double, 3> MeanColour(const QImage& image, const QRect& area) {
    std::array<double, 3> sum{};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            sum[0] += qRed(pixel);
            sum[1] += qGreen(pixel);
            sum[2] += qBlue(pixel);
        }
    }
    for (double& channel : sum)
        channel /= double(area.width()) * area.height();
    return sum;
}

}  // namespace tevrano::test
