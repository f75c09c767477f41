#include "convert/ConversionVideo.h"

#include <QImage>

#include "pictures/JpegWriter.h"
#include "platform/Capacity.h"
#include "platform/Process.h"
#include "support/FileSystem.h"
#include "support/ReplaceFile.h"
#include "video/VideoPage.h"
#include "video/VideoRecorder.h"

namespace tevrano::convert {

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
                         const std::function<void(const ConversionProgress&)>& progress) {
    const std::string path = VideoPathOf(request, presentationPath, outputFolder);
    video::RecordingSettings settings;
    settings.moviePath = outputFolder + "/output.swf";
    settings.videoPath = path;
    settings.holdSeconds = request.hold;
    settings.slideTitles = titles;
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
    for (const video::RecordedSlide& slide : recording.slides)
        page.slides.push_back({slide.title, slide.start, slide.end});
    video::WriteVideoPage(page);
}

}  // namespace tevrano::convert
