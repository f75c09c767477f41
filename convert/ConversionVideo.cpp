#include "convert/ConversionVideo.h"

#include <malloc.h>

#include <QImage>

#include <algorithm>
#include <optional>

#include "office/JpegWriter.h"
#include "office/PageRenderer.h"
#include "office/PictureError.h"
#include "office/PictureFit.h"
#include "platform/Capacity.h"
#include "platform/Process.h"
#include "support/FileSystem.h"
#include "support/ReplaceFile.h"
#include "video/VideoPage.h"
#include "video/VideoRecorder.h"
#include "video/VideoSize.h"

namespace tevrano::convert {
namespace {

// Where the script places every slide's picture: its top-left corner at this stage point.
constexpr double kPictureLeft = 10;
constexpr double kPictureTop = 10;
// The longest still stretch of the video but the halts, in seconds.
constexpr double kLongestStill = 0.25;

// Slide `number`'s page drawn over a frame of `size`.
QImage DrawPage(const platform::PdfPage& page, int number, QSize size) {
    try {
        QImage image(size, QImage::Format_RGB32);
        if (image.isNull())
            throw platform::PictureError("no memory for the picture");
        platform::PageRenderer(page.pdf).RenderStretched(
            page.page, size.width(), size.height(), image.bits(),
            static_cast<std::size_t>(image.bytesPerLine()));
        return image;
    } catch (const platform::PictureError& e) {
        throw video::VideoError("Cannot draw slide " + std::to_string(number) + " at " +
                                std::to_string(size.width()) + " x " +
                                std::to_string(size.height()) + " for the video: " + e.what());
    }
}

// The frame of the video: the slide's area of the stage at the frame's size, and the
// pictures drawn from the pages for it.
void FrameTheSlides(const VideoRequest& request, const std::string& moviePath,
                    const platform::KeptPages* pages, video::RecordingSettings& settings) {
    std::optional<player::MoviePlayer> opened;
    try {
        opened.emplace(player::MoviePlayer::Open(moviePath));
    } catch (const player::PlayerError&) {
        return;  // the recording says why it cannot play the movie
    }
    const player::MoviePlayer& movie = *opened;
    QSize picture = movie.PictureCount() > 0 ? movie.PictureSize(0) : movie.StageSize();
    double slideWidth = picture.width();
    double slideHeight = picture.height();
    if (pages && pages->Width() > 0 && pages->Height() > 0) {
        slideWidth = pages->Width();
        slideHeight = pages->Height();
    }
    const platform::PixelRect fit =
        platform::FitRectangle(slideWidth, slideHeight, picture.width(), picture.height());
    const QRectF inPicture(fit.x, fit.y, fit.width, fit.height);
    settings.view.area = inPicture.translated(kPictureLeft, kPictureTop);
    settings.view.size = video::FrameSizeFor(request.height, slideWidth, slideHeight);
    settings.view.buttons = false;
    settings.longestStill = kLongestStill;
    if (!pages)
        return;
    platform::PageRenderer::PrepareForThreads();
    const QSize size = settings.view.size;
    const int count = std::min<int>(movie.PictureCount(), static_cast<int>(pages->Pages().size()));
    for (int i = 0; i < count; ++i) {
        const platform::PdfPage page = pages->Pages()[static_cast<std::size_t>(i)];
        settings.pictures.push_back(
            {[page, i, size] { return DrawPage(page, i + 1, size); }, inPicture});
    }
}

}  // namespace

std::vector<VideoSizeChoice> VideoSizeChoices() {
    std::vector<VideoSizeChoice> choices;
    for (int height : video::kVideoHeights)
        choices.push_back({height, video::VideoSizeName(height)});
    return choices;
}

std::string VideoPathOf(const VideoRequest& request, const std::string& presentationPath,
                        const std::string& outputFolder) {
    if (!request.path.empty())
        return request.path;
    return outputFolder + "/" + support::BaseNameOfPath(presentationPath) + ".mp4";
}

void CheckVideoRequest(const VideoRequest& request, const std::string& presentationPath,
                       const std::string& outputFolder) {
    const std::string path = VideoPathOf(request, presentationPath, outputFolder);
    const auto format = video::VideoFormatForPath(path);
    if (!format)
        throw video::VideoError("A video is an .mp4 or a .webm file, not '" + path + "'");
    if (path.find('/') != std::string::npos) {
        const std::string folder = support::FolderOfPath(path);
        if (const std::string why = support::WhyNotAFolder(folder.empty() ? "/" : folder);
            !why.empty())
            throw video::VideoError("Cannot write the video '" + path + "': " + why);
    }
    video::CheckHold(request.hold);
    if (std::find(video::kVideoHeights.begin(), video::kVideoHeights.end(), request.height) ==
        video::kVideoHeights.end()) {
        throw video::VideoError("A video is " + video::VideoSizeNames() + ", not " +
                                std::to_string(request.height) + " pixels high");
    }
    video::RequireVideoEncoder(*format);
    // The video, its poster and its page can each be written where they go: a temporary file
    // made beside each and removed, so that nothing is replaced for a video that could not be.
    for (const std::string& file :
         {path, video::VideoPosterPath(path), video::VideoPagePath(path)}) {
        support::ReplaceOptions probe;
        probe.failure = "Cannot write '" + file + "'";
        const support::FileReplacement unused(file, probe);
    }
}

void MakeConversionVideo(const VideoRequest& request, const std::string& presentationPath,
                         const std::string& outputFolder, const std::vector<std::string>& titles,
                         const std::function<void(const ConversionProgress&)>& progress,
                         const platform::KeptPages* pages) {
    const std::string path = VideoPathOf(request, presentationPath, outputFolder);
    // What the export freed goes back to the system before the video's large frames come.
    malloc_trim(0);
    video::RecordingSettings settings;
    settings.moviePath = outputFolder + "/output.swf";
    settings.videoPath = path;
    settings.holdSeconds = request.hold;
    settings.slideTitles = titles;
    FrameTheSlides(request, settings.moviePath, pages, settings);
    // One drawing thread for each core this process may use (its affinity, its control group).
    settings.drawingThreads = platform::ProcessCapacity().cores;
    const std::string what = "Encoding the video " + path + ": frame ";
    const video::Recording recording = video::RecordVideo(
        settings,
        [&](std::int64_t done, std::int64_t total) {
            if (progress) {
                progress({ConversionPhase::Video, static_cast<int>(done), static_cast<int>(total),
                          what + std::to_string(done) + " of " + std::to_string(total)});
            }
        },
        platform::CurrentStop());

    // The poster: the first slide, held, as the video shows it.
    if (!recording.firstHold.isNull()) {
        const QImage rgb = recording.firstHold.convertToFormat(QImage::Format_RGB888);
        support::ReplaceFileWithBytes(
            video::VideoPosterPath(path),
            platform::EncodeJpeg(rgb.constBits(), rgb.width(), rgb.height(),
                                 static_cast<std::size_t>(rgb.bytesPerLine())));
    }

    video::VideoPageContent page;
    page.title = support::BaseNameOfPath(presentationPath);
    page.videoPath = path;
    page.width = recording.width;
    page.height = recording.height;
    page.background = recording.background.rgb() & 0xffffffu;
    page.hold = request.hold;
    for (const video::RecordedSlide& slide : recording.slides)
        page.slides.push_back({slide.title, slide.start, slide.end});
    video::WriteVideoPage(page);
}

}  // namespace tevrano::convert
