#include "convert/ConversionVideo.h"

#include <filesystem>
#include <memory>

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
                         const std::string& outputFolder, const std::vector<std::string>& titles,
                         const std::vector<office::SlideWords>& words,
                         const std::function<void(const ConversionProgress&)>& progress) {
    const std::string path = VideoPathOf(request, presentationPath, outputFolder);
    video::RecordingSettings settings;
    settings.moviePath = outputFolder + "/output.swf";
    settings.videoPath = path;
    settings.holdSeconds = request.hold;
    settings.slideTitles = titles;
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
    // Where the script puts every slide's picture (at 10, 10, of the pictures' size).
    constexpr double kPictureLeft = 10, kPictureTop = 10, kPictureWidth = 720, kPictureHeight = 540;
    if (recording.width > 0 && recording.height > 0) {
        page.slideArea = {kPictureLeft / recording.width, kPictureTop / recording.height,
                          kPictureWidth / recording.width, kPictureHeight / recording.height};
    }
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
