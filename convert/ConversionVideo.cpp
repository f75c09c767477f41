#include "convert/ConversionVideo.h"

#include <malloc.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "pictures/JpegWriter.h"
#include "pictures/PageRenderer.h"
#include "pictures/PictureError.h"
#include "pictures/PictureFit.h"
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
// Videos higher than this have their large buffers mapped one by one (MakeConversionVideo).
constexpr int kLargestMappedHeight = 1440;

// Slide `number`'s page drawn over a frame of `size`.
QImage DrawPage(const office::PdfPage& page, int number, QSize size) {
    try {
        QImage image(size, QImage::Format_RGB32);
        if (image.isNull())
            throw pictures::PictureError("no memory for the picture");
        pictures::PageRenderer(page.pdf).RenderStretched(
            page.page, size.width(), size.height(), image.bits(),
            static_cast<std::size_t>(image.bytesPerLine()));
        return image;
    } catch (const pictures::PictureError& e) {
        throw video::VideoError("Cannot draw slide " + std::to_string(number) + " at " +
                                std::to_string(size.width()) + " x " +
                                std::to_string(size.height()) + " for the video: " + e.what());
    }
}

// The frame of the video: the slide's area of the stage at the frame's size, and the
// pictures drawn from the pages for it.
void FrameTheSlides(const VideoRequest& request, const std::string& moviePath,
                    const office::KeptPages* pages, video::RecordingSettings& settings) {
    std::optional<player::MoviePlayer> opened;
    try {
        opened.emplace(player::MoviePlayer::Open(moviePath));
    } catch (const player::PlayerError&) {
        return;  // the recording says why it cannot play the movie
    }
    settings.movie = opened->Movie();  // read once
    const player::MoviePlayer& movie = *opened;
    QSize picture = movie.PictureCount() > 0 ? movie.PictureSize(0) : movie.StageSize();
    double slideWidth = picture.width();
    double slideHeight = picture.height();
    if (pages && pages->Width() > 0 && pages->Height() > 0) {
        slideWidth = pages->Width();
        slideHeight = pages->Height();
    }
    const pictures::PixelRect fit =
        pictures::FitRectangle(slideWidth, slideHeight, picture.width(), picture.height());
    const QRectF inPicture(fit.x, fit.y, fit.width, fit.height);
    settings.view.area = inPicture.translated(kPictureLeft, kPictureTop);
    settings.view.size = video::FrameSizeFor(request.height, slideWidth, slideHeight);
    settings.view.buttons = false;
    settings.longestStill = kLongestStill;
    if (!pages)
        return;
    pictures::PageRenderer::PrepareForThreads();
    const QSize size = settings.view.size;
    const int count = std::min<int>(movie.PictureCount(), static_cast<int>(pages->Pages().size()));
    for (int i = 0; i < count; ++i) {
        const office::PdfPage page = pages->Pages()[static_cast<std::size_t>(i)];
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
    std::vector<std::string> files = {path, video::VideoPosterPath(path),
                                      video::VideoPagePath(path)};
    if (request.captions)
        files.push_back(video::VideoCaptionsPath(path));
    for (const std::string& file : files) {
        support::ReplaceOptions probe;
        probe.failure = "Cannot write '" + file + "'";
        const support::FileReplacement unused(file, probe);
    }
}

void MakeConversionVideo(const VideoRequest& request, const std::string& presentationPath,
                         const std::string& outputFolder,
                         const std::vector<office::SlideWords>& words,
                         const std::function<void(const ConversionProgress&)>& progress,
                         const office::KeptPages* pages) {
    const std::string path = VideoPathOf(request, presentationPath, outputFolder);
    // What the export freed goes back to the system before the video's large frames come.
    malloc_trim(0);
    // Above 1440p memory is what limits: buffers of 2 MiB or more (frames, the pages' pictures,
    // poppler's bitmaps) are then mapped and unmapped whole, so that one freed goes back to the
    // system at once. Left to glibc, the threshold rises with the first such buffer freed, and
    // those that follow stay in the heap once freed (over 100 MiB at 2160p).
    if (request.height > kLargestMappedHeight)
        mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024);
    video::RecordingSettings settings;
    settings.moviePath = outputFolder + "/output.swf";
    settings.videoPath = path;
    settings.holdSeconds = request.hold;
    for (const office::SlideWords& slide : words)
        settings.slideTitles.push_back(slide.title);
    FrameTheSlides(request, settings.moviePath, pages, settings);
    std::vector<video::VideoPageSlide> said(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        said[i].text = words[i].text;
        if (request.captions)
            said[i].notes = words[i].notes;
        for (const office::SlideLink& link : words[i].links)
            said[i].links.push_back({link.url, link.left, link.top, link.width, link.height});
        settings.slideNotes.push_back(said[i].notes);
    }
    // The captions file lands with the video: written before it lands, landed after.
    const bool captions = video::HasCaptions(said);
    std::unique_ptr<support::FileReplacement> captionsFile;
    if (captions) {
        settings.beforeLanding = [&](const std::vector<video::RecordedSlide>& slides) {
            std::vector<video::VideoPageSlide> timed = said;
            timed.resize(std::min(timed.size(), slides.size()));
            for (std::size_t i = 0; i < timed.size(); ++i) {
                timed[i].start = slides[i].start;
                timed[i].end = slides[i].end;
            }
            captionsFile =
                std::make_unique<support::FileReplacement>(video::VideoCaptionsPath(path));
            captionsFile->Write(video::CaptionTrackText(timed));
        };
    }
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
    if (captionsFile) {
        captionsFile->Commit();
    } else {
        // An earlier deck's captions are not this video's; a read-only file is kept, as the
        // other outputs are.
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::file_status old = fs::symlink_status(video::VideoCaptionsPath(path), ec);
        if (!ec && fs::is_regular_file(old) &&
            (old.permissions() & fs::perms::owner_write) != fs::perms::none)
            fs::remove(video::VideoCaptionsPath(path), ec);
    }

    // The poster: the first slide, held, as the video shows it.
    if (!recording.firstHold.isNull()) {
        const QImage rgb = recording.firstHold.convertToFormat(QImage::Format_RGB888);
        support::ReplaceFileWithBytes(
            video::VideoPosterPath(path),
            pictures::EncodeJpeg(rgb.constBits(), rgb.width(), rgb.height(),
                                 static_cast<std::size_t>(rgb.bytesPerLine())));
    }

    video::VideoPageContent page;
    page.title = support::BaseNameOfPath(presentationPath);
    page.videoPath = path;
    page.width = recording.width;
    page.height = recording.height;
    page.background = recording.background.rgb() & 0xffffffu;
    page.hold = request.hold;
    // The frame is the slide (FrameTheSlides): the page's link areas and its play button are
    // placed over the whole frame.
    page.slideArea = {0, 0, 1, 1};
    for (std::size_t i = 0; i < recording.slides.size(); ++i) {
        const video::RecordedSlide& slide = recording.slides[i];
        video::VideoPageSlide shown = i < said.size() ? said[i] : video::VideoPageSlide{};
        shown.title = slide.title;
        shown.start = slide.start;
        shown.end = slide.end;
        page.slides.push_back(std::move(shown));
    }
    video::WriteVideoPage(page);
}

}  // namespace tevrano::convert
