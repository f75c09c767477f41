// The video encoder: frames in, with the time each one starts and how long it lasts; a video
// file out, through FFmpeg's libraries (libavcodec, libavformat).
//
//   .mp4   H.264 (libx264) in MP4, its index (the moov box) at the front so that it plays
//          while it downloads, the chapters in the MP4's chapter list, the captions (when
//          there are any) as a subtitle stream of 3GPP timed text (mov_text);
//   .webm  VP9 (libvpx-vp9) in WebM, the chapters in its chapter list, the captions as a
//          WebVTT subtitle stream.
//
// The frame rate is variable: every frame carries its own start and duration in ticks of the
// video's time base, so a slide held for three seconds is one frame. The encoder is looked up
// in the system's libavcodec at run time; when it is missing, nothing is written and the
// error names it.
//
// Encoder settings, the same for both formats unless said: 4:2:0 (yuv420p) in the limited
// range with BT.709 coefficients, and the colour range, matrix, primaries and transfer tagged
// so that players convert back exactly; threads chosen by the encoder from the cores, as
// ffmpeg's command line does ("threads auto"); a key frame wherever the caller asks for one
// (the held frames of a slideshow, so that a jump to a slide decodes one frame), and encoded
// finer where asked (VideoFrameTiming::finer: a region of interest). H.264: x264's
// preset "veryfast" at its default constant quality (CRF 23), looking ahead fewer frames where
// asked (VideoSettings::lookahead). VP9: constant quality 32 (a
// bit rate of 0 with "crf", without which libvpx falls back to a low target bit rate), the
// "good" deadline at speed 4 with row multithreading: libvpx's defaults (speed 1, one thread
// per row of tiles) are ten times slower for a barely smaller file.
//
// The file is written to a temporary file beside the target (support/ReplaceFile.h), which
// Finish() renames over the target: a failure (a full disk) or an encoder dropped before
// Finish() leaves whatever was at the target byte for byte.
#pragma once

#include <QImage>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct AVBufferPool;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace tevrano {

namespace support {
class FileReplacement;
}

namespace video {

// A video that cannot be made: a missing encoder, a size it refuses, an encoder failure. A
// failure to write the file is a FileSystemError (support/FileSystem.h) naming the file.
class VideoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class VideoFormat { Mp4H264, WebmVp9 };

// The format a file name asks for: ".mp4" or ".webm" (in any case); none for other names.
std::optional<VideoFormat> VideoFormatForPath(const std::string& path);

// "H.264 (libx264)" or "VP9 (libvpx-vp9)": the codec and the encoder that makes it.
std::string VideoEncoderDescription(VideoFormat format);

// Throws VideoError when the system's libavcodec has no encoder for `format`, naming it:
// "This system's FFmpeg has no H.264 encoder: libavcodec lacks libx264".
void RequireVideoEncoder(VideoFormat format);

struct VideoChapter {
    std::string title;       // UTF-8
    std::int64_t start = 0;  // in ticks, as the frames' times
    std::int64_t end = 0;
};

// A caption: its text (UTF-8, lines ended by "\n") shown from `start` to `end`, in ticks.
struct VideoCaption {
    std::string text;
    std::int64_t start = 0;
    std::int64_t end = 0;
};

struct VideoSettings {
    std::string path;  // the target file; its extension does not choose the format
    VideoFormat format = VideoFormat::Mp4H264;
    int width = 0;   // the frames' size in pixels; odd sizes are padded to even ones by
    int height = 0;  // repeating the last column or row
    // The frames' times are counted in ticks of 1 / ticksPerSecond seconds.
    int ticksPerSecond = 31000;
    // In order, none overlapping the next. Known before the first frame: an MP4 lays out
    // its chapter track with its header.
    std::vector<VideoChapter> chapters;
    // The encoder's threads; 0: as many as it chooses from the cores ("auto").
    int threads = 0;
    // H.264: the frames that x264 looks ahead to share out the bits (each one held in full
    // meanwhile); 0: its preset's (10 for "veryfast").
    int lookahead = 0;
    // In order, none overlapping the next; none: no subtitle stream.
    std::vector<VideoCaption> captions{};
    // H.264: the video in this many parts (at most kMostParts), each on an encoder of
    // `threads` threads of its own: the frames from each time of SplitAt on are a part, which
    // another thread adds meanwhile (AddToPart). x264's threads wait on each other's rows, so
    // that at 720p no more than about eight of them are at work at once: encoders side by side
    // use more cores. An encoder whose headers would differ from the first one's is not made
    // (Parts() says how many are).
    int parts = 1;
};

inline constexpr int kMostParts = 4;

// A frame converted for the encoder (4:2:0, BT.709, limited range). Made by a
// VideoPictureMaker, on any thread; handed to VideoEncoder::Add.
class VideoPicture {
  public:
    VideoPicture();
    ~VideoPicture();
    VideoPicture(VideoPicture&&) noexcept;
    VideoPicture& operator=(VideoPicture&&) noexcept;
    bool Empty() const { return frame_ == nullptr; }

  private:
    friend class VideoPictureMaker;
    friend class VideoEncoder;
    AVFrame* frame_ = nullptr;
};

// Converts RGBA frames of one size into VideoPictures. One per thread: several makers convert
// at once, one maker is not to be shared between threads.
class VideoPictureMaker {
  public:
    VideoPictureMaker(int width, int height);
    ~VideoPictureMaker();
    VideoPictureMaker(const VideoPictureMaker&) = delete;
    VideoPictureMaker& operator=(const VideoPictureMaker&) = delete;

    // `image` must be of the maker's size; any format (the 32-bit RGB ones are read as they
    // are, others converted first). Alpha is ignored: a frame is opaque.
    VideoPicture Make(const QImage& image);

  private:
    int width_;
    int height_;
    int lumaStride_ = 0;
    int chromaStride_ = 0;
    AVBufferPool* pool_ = nullptr;  // the pictures' planes
};

// How a frame enters the video.
struct VideoFrameTiming {
    std::int64_t start = 0;     // in ticks; later than the previous frame's start
    std::int64_t duration = 0;  // in ticks, at least 1
    bool key = false;           // encoded as a key frame
    // Encoded finer than the rest (a frame looked at for long, as a held slide is): its whole
    // picture a region of interest, kFinerQuantizer steps of the quantizer finer.
    bool finer = false;
};

// How much finer a `finer` frame is encoded, as a share of the quantizer's range (x264: 51
// steps; a sixth is 8 steps, about half the bits' error).
inline constexpr int kFinerShare = 6;

// One video being written. Frames go in in order of their start; Finish() writes the rest
// and lands the file. Not thread-safe: one thread adds the frames (the encoder itself runs on
// as many threads as it chose), another one those of each later part when there are parts.
class VideoEncoder {
  public:
    // Looks up the encoder (VideoError when missing, see RequireVideoEncoder), opens it and
    // makes the temporary file beside the target (FileSystemError when it cannot). The file's
    // header (its streams and chapters) is written with the first frame.
    explicit VideoEncoder(const VideoSettings& settings);
    // Without Finish(): the encoder ends, the temporary file is removed, the target stays.
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Before the first frame: the video's chapters and captions in place of the settings'
    // (for a caller that lays them out while the encoder opens, which takes a while with
    // many threads). VideoError for ones out of order, or after the first frame.
    void SetTimeline(std::vector<VideoChapter> chapters, std::vector<VideoCaption> captions);

    void Add(VideoPicture picture, const VideoFrameTiming& timing);
    // Converts on this thread (a VideoPictureMaker of its own), then Add.
    void Add(const QImage& image, const VideoFrameTiming& timing);

    // The video's encoders (VideoSettings::parts).
    int Parts() const { return 1 + static_cast<int>(later_.size()); }
    // Before the first frame: the frames that start at starts[k] or later (and before the next
    // start) make part k + 1, which begins with a key frame; Add takes the frames that end by
    // starts[0]. Fewer starts than parts leave the last encoders unused. VideoError for more,
    // for starts out of order, or after the first frame.
    void SplitAt(std::vector<std::int64_t> starts);
    // A frame of part `part` (1 to the starts set), in order of their start. Each part may be
    // added on a thread of its own, at the same time as Add; all are done before Finish. A
    // later part's frames are kept as its encoder makes them and written after the parts
    // before.
    void AddToPart(int part, VideoPicture picture, const VideoFrameTiming& timing);

    // Drains the encoder, writes the index, and renames the file over the target. At least
    // one frame is needed.
    void Finish();

    std::int64_t FramesAdded() const;
    // The bytes written so far (the whole file after Finish()).
    std::int64_t BytesWritten() const;

  private:
    struct Coder;  // one encoder, and what it was sent

    void Open();
    std::unique_ptr<Coder> OpenCoder();
    void Begin();
    void Release() noexcept;
    void Prepare(Coder& coder, AVFrame* frame, const VideoFrameTiming& timing);
    void Send(Coder& coder, AVFrame* frame, const VideoFrameTiming& timing);
    void Encode(Coder& coder, AVFrame* frame);
    void Drain(Coder& coder);
    [[noreturn]] void EncoderFailed(const Coder& coder, int averror);
    void WritePacket(const Coder& coder, AVPacket* packet);
    void WriteCaptionsUpTo(std::int64_t time);
    [[noreturn]] void FailWith(int averror, const std::string& what);

    VideoSettings settings_;
    std::unique_ptr<support::FileReplacement> file_;
    AVFormatContext* format_ = nullptr;
    std::unique_ptr<Coder> first_;
    std::vector<std::unique_ptr<Coder>> later_;  // the encoders of the later parts
    std::vector<std::int64_t> splits_;           // where the later parts start, once set
    AVStream* stream_ = nullptr;
    AVStream* captionStream_ = nullptr;  // with captions
    std::size_t nextCaption_ = 0;
    std::unique_ptr<VideoPictureMaker> maker_;
    bool begun_ = false;  // Begin() called
    bool headerWritten_ = false;
    bool finished_ = false;
};

}  // namespace video
}  // namespace tevrano
