#include "video/VideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include "support/ReplaceFile.h"
#include "support/Text.h"
#include "video/VideoPage.h"

namespace tevrano::video {
namespace {

struct FormatInfo {
    const char* codec;    // as people name it
    const char* encoder;  // libavcodec's name of the encoder
    const char* muxer;    // libavformat's name of the container
};

FormatInfo InfoOf(VideoFormat format) {
    if (format == VideoFormat::WebmVp9)
        return {"VP9", "libvpx-vp9", "webm"};
    return {"H.264", "libx264", "mp4"};
}

std::string AvErrorText(int averror) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return text;
}

// The longest side of a video: 4096 pixels, as far as H.264's common levels (5.1) and VP9's
// go; a frame of that size in every colour takes 64 MiB already.
constexpr int kLargestSide = 4096;

// Both sides rounded up to even numbers: 4:2:0 needs them.
int Even(int n) {
    return n + (n & 1);
}

// The file under the muxer: writes and reads go to the temporary file's descriptor at
// positions of their own (pwrite, pread), so the muxer's second pass (moving the index to the
// front) reads back what it wrote through a context of its own. Errors go back to
// libavformat as codes; the first one is kept for the message.
struct FileIo {
    int fd = -1;
    std::int64_t position = 0;
    int error = 0;  // errno of the first failure
};

int WritePacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* io = static_cast<FileIo*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(io->fd, buffer + done, static_cast<std::size_t>(size - done),
                                   io->position + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (io->error == 0)
                io->error = errno;
            return AVERROR(errno);
        }
        done += static_cast<int>(n);
    }
    io->position += done;
    return done;
}

int ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* io = static_cast<FileIo*>(opaque);
    for (;;) {
        const ssize_t n = ::pread(io->fd, buffer, static_cast<std::size_t>(size), io->position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (io->error == 0)
                io->error = errno;
            return AVERROR(errno);
        }
        if (n == 0)
            return AVERROR_EOF;
        io->position += n;
        return static_cast<int>(n);
    }
}

std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto* io = static_cast<FileIo*>(opaque);
    struct stat info {};
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            if (::fstat(io->fd, &info) != 0)
                return AVERROR(errno);
            return info.st_size;
        case SEEK_SET:
            io->position = offset;
            return io->position;
        case SEEK_CUR:
            io->position += offset;
            return io->position;
        case SEEK_END:
            if (::fstat(io->fd, &info) != 0)
                return AVERROR(errno);
            io->position = info.st_size + offset;
            return io->position;
        default:
            return AVERROR(EINVAL);
    }
}

constexpr int kIoBufferSize = 256 * 1024;

AVIOContext* OpenIo(int fd, bool write) {
    auto* io = new FileIo{fd};
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    AVIOContext* context = buffer ? avio_alloc_context(buffer, kIoBufferSize, write ? 1 : 0, io,
                                                       write ? nullptr : ReadPacket,
                                                       write ? WritePacket : nullptr, Seek)
                                  : nullptr;
    if (!context) {
        av_free(buffer);
        delete io;
    }
    return context;
}

void CloseIo(AVIOContext*& context) {
    if (!context)
        return;
    delete static_cast<FileIo*>(context->opaque);
    av_freep(&context->buffer);
    avio_context_free(&context);
}

// The muxer opens the file once more to read it back (the index moved to the front): a
// reading context on the same descriptor; nothing else is opened.
int OpenAgain(AVFormatContext* format, AVIOContext** pb, const char* /*url*/, int flags,
              AVDictionary** /*options*/) {
    if (flags & AVIO_FLAG_WRITE)
        return AVERROR(EPERM);
    const auto* own = static_cast<FileIo*>(format->pb->opaque);
    *pb = OpenIo(own->fd, false);
    return *pb ? 0 : AVERROR(ENOMEM);
}

int CloseAgain(AVFormatContext* /*format*/, AVIOContext* pb) {
    CloseIo(pb);
    return 0;
}

void SetOption(AVDictionary** options, const char* key, const char* value) {
    av_dict_set(options, key, value, 0);
}

}  // namespace

std::optional<VideoFormat> VideoFormatForPath(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    const std::string extension = support::AsciiLower(std::string_view(path).substr(dot + 1));
    if (extension == "mp4")
        return VideoFormat::Mp4H264;
    if (extension == "webm")
        return VideoFormat::WebmVp9;
    return std::nullopt;
}

std::string VideoEncoderDescription(VideoFormat format) {
    const FormatInfo info = InfoOf(format);
    return std::string(info.codec) + " (" + info.encoder + ")";
}

void RequireVideoEncoder(VideoFormat format) {
    const FormatInfo info = InfoOf(format);
    if (!avcodec_find_encoder_by_name(info.encoder)) {
        throw VideoError(std::string("This system's FFmpeg has no ") + info.codec +
                         " encoder: libavcodec lacks " + info.encoder);
    }
}

// ---- Pictures ------------------------------------------------------------------------

VideoPicture::VideoPicture() = default;
VideoPicture::~VideoPicture() {
    av_frame_free(&frame_);
}
VideoPicture::VideoPicture(VideoPicture&& other) noexcept : frame_(other.frame_) {
    other.frame_ = nullptr;
}
VideoPicture& VideoPicture::operator=(VideoPicture&& other) noexcept {
    if (this != &other) {
        av_frame_free(&frame_);
        frame_ = other.frame_;
        other.frame_ = nullptr;
    }
    return *this;
}

namespace {

// Full-range RGB to BT.709's Y'CbCr in the limited range (Y' 16 to 235, Cb and Cr 16 to 240),
// in 65536ths: Y' = 16 + 219/255 (0.2126 R + 0.7152 G + 0.0722 B), Cb = 128 + 224/255 (B - Y) /
// 1.8556, Cr = 128 + 224/255 (R - Y) / 1.5748, with Y = 0.2126 R + 0.7152 G + 0.0722 B. Each row
// of chroma factors sums to 0, so that a grey has no colour.
constexpr int kYr = 11966, kYg = 40254, kYb = 4064;
constexpr int kCbR = -6596, kCbG = -22188, kCbB = 28784;
constexpr int kCrR = 28784, kCrG = -26145, kCrB = -2639;

// Converts 32-bit pixels whose red, green and blue are at bytes R, G and B of each to the
// frame's three planes: a luma sample for every pixel, a chroma sample for every square of two
// by two (their average). An odd last column or row is repeated into the frame's even size.
template <int R, int G, int B>
void ToYuv420(const std::uint8_t* pixels, std::ptrdiff_t stride, int width, int height,
              AVFrame* frame) {
    const auto luma = [](const std::uint8_t* p) {
        return static_cast<std::uint8_t>(
            (kYr * p[R] + kYg * p[G] + kYb * p[B] + (16 << 16) + (1 << 15)) >> 16);
    };
    for (int y = 0; y < height; y += 2) {
        const std::uint8_t* __restrict top = pixels + y * stride;
        const std::uint8_t* __restrict bottom = y + 1 < height ? top + stride : top;
        std::uint8_t* __restrict y0 = frame->data[0] + y * frame->linesize[0];
        std::uint8_t* __restrict y1 = y0 + frame->linesize[0];
        std::uint8_t* __restrict cb = frame->data[1] + (y / 2) * frame->linesize[1];
        std::uint8_t* __restrict cr = frame->data[2] + (y / 2) * frame->linesize[2];
        for (int x = 0; x < width; x += 2) {
            const int right = x + 1 < width ? x + 1 : x;
            const std::uint8_t* a = top + 4 * x;
            const std::uint8_t* b = top + 4 * right;
            const std::uint8_t* c = bottom + 4 * x;
            const std::uint8_t* d = bottom + 4 * right;
            y0[x] = luma(a);
            y0[x + 1] = luma(b);
            y1[x] = luma(c);
            y1[x + 1] = luma(d);
            const int r = a[R] + b[R] + c[R] + d[R];
            const int g = a[G] + b[G] + c[G] + d[G];
            const int bl = a[B] + b[B] + c[B] + d[B];
            cb[x / 2] = static_cast<std::uint8_t>(
                (kCbR * r + kCbG * g + kCbB * bl + (128 << 18) + (1 << 17)) >> 18);
            cr[x / 2] = static_cast<std::uint8_t>(
                (kCrR * r + kCrG * g + kCrB * bl + (128 << 18) + (1 << 17)) >> 18);
        }
    }
}

void CheckSize(int width, int height) {
    if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) {
        throw VideoError("A video of " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels cannot be made: each side must be 1 to " +
                         std::to_string(kLargestSide) + " pixels");
    }
}

}  // namespace

VideoPictureMaker::VideoPictureMaker(int width, int height) : width_(width), height_(height) {
    CheckSize(width, height);
    // The planes' rows start on 64-byte boundaries, as libavcodec's own frames' do.
    lumaStride_ = (Even(width) + 63) / 64 * 64;
    chromaStride_ = (Even(width) / 2 + 63) / 64 * 64;
    const std::size_t bytes =
        static_cast<std::size_t>(lumaStride_) * static_cast<std::size_t>(Even(height)) +
        2 * static_cast<std::size_t>(chromaStride_) * static_cast<std::size_t>(Even(height) / 2) +
        64;
    pool_ = av_buffer_pool_init(bytes, nullptr);
    if (!pool_)
        throw std::bad_alloc();
}

VideoPictureMaker::~VideoPictureMaker() {
    // Pictures still about keep the pool until they go.
    av_buffer_pool_uninit(&pool_);
}

VideoPicture VideoPictureMaker::Make(const QImage& image) {
    if (image.width() != width_ || image.height() != height_) {
        throw VideoError("A frame of " + std::to_string(image.width()) + " x " +
                         std::to_string(image.height()) + " pixels in a video of " +
                         std::to_string(width_) + " x " + std::to_string(height_));
    }
    const QImage* source = &image;
    QImage converted;
    bool rgba = false;
    switch (image.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            break;
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
            rgba = true;
            break;
        default:
            converted = image.convertToFormat(QImage::Format_RGB32);
            source = &converted;
    }

    VideoPicture picture;
    picture.frame_ = av_frame_alloc();
    AVFrame* frame = picture.frame_;
    if (!frame)
        throw std::bad_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = Even(width_);
    frame->height = Even(height_);
    // The planes come from the maker's pool, and go back to it once the encoder has taken
    // them: a frame's worth of memory is not allocated, faulted in and freed for every frame.
    frame->buf[0] = av_buffer_pool_get(pool_);
    if (!frame->buf[0])
        throw std::bad_alloc();
    std::uint8_t* at = reinterpret_cast<std::uint8_t*>(
        (reinterpret_cast<std::uintptr_t>(frame->buf[0]->data) + 63) / 64 * 64);
    frame->data[0] = at;
    frame->linesize[0] = lumaStride_;
    at += static_cast<std::size_t>(lumaStride_) * static_cast<std::size_t>(frame->height);
    for (int plane = 1; plane <= 2; ++plane) {
        frame->data[plane] = at;
        frame->linesize[plane] = chromaStride_;
        at += static_cast<std::size_t>(chromaStride_) * static_cast<std::size_t>(frame->height / 2);
    }
    const auto stride = static_cast<std::ptrdiff_t>(source->bytesPerLine());
    // QImage's 32-bit RGB formats hold B, G, R, A in memory (as a little-endian number), its
    // RGBA8888 formats R, G, B, A.
    static_assert(std::endian::native == std::endian::little);
    if (rgba)
        ToYuv420<0, 1, 2>(source->constBits(), stride, width_, height_, frame);
    else
        ToYuv420<2, 1, 0>(source->constBits(), stride, width_, height_, frame);
    return picture;
}

// ---- The encoder -----------------------------------------------------------------------

namespace {

// Chapters and captions each in order, none overlapping the next, none empty.
void CheckTimeline(const std::vector<VideoChapter>& chapters,
                   const std::vector<VideoCaption>& captions) {
    std::int64_t captionEnd = 0;
    for (const VideoCaption& c : captions) {
        if (c.start < captionEnd || c.end <= c.start)
            throw VideoError("Captions out of order: one from " + std::to_string(c.start) + " to " +
                             std::to_string(c.end));
        captionEnd = c.end;
    }
    std::int64_t chapterEnd = 0;
    for (const VideoChapter& c : chapters) {
        if (c.start < chapterEnd || c.end <= c.start)
            throw VideoError("Chapters out of order: \"" + c.title + "\" from " +
                             std::to_string(c.start) + " to " + std::to_string(c.end));
        chapterEnd = c.end;
    }
}

}  // namespace

struct VideoEncoder::Coder {
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    // The duration of every frame sent and not yet out of the encoder, by its start.
    std::map<std::int64_t, std::int64_t> durations;
    std::int64_t frames = 0;
    std::int64_t lastStart = -1;
    std::int64_t end = 0;
    // A second part's packets, as they came out of the encoder, until the first part's are
    // written.
    bool keeps = false;
    std::vector<AVPacket*> kept;

    ~Coder() {
        for (AVPacket*& packet : kept)
            av_packet_free(&packet);
        avcodec_free_context(&codec);
        av_packet_free(&packet);
    }
};

VideoEncoder::VideoEncoder(const VideoSettings& settings) : settings_(settings) {
    try {
        Open();
    } catch (...) {
        Release();
        throw;
    }
}

void VideoEncoder::Open() {
    // Errors come back as exceptions with their text; FFmpeg's own chatter (statistics, the
    // second pass) stays off the terminal.
    av_log_set_level(AV_LOG_ERROR);
    CheckSize(settings_.width, settings_.height);
    if (settings_.ticksPerSecond < 1)
        throw VideoError("A video's time base needs at least one tick per second");
    CheckTimeline(settings_.chapters, settings_.captions);
    RequireVideoEncoder(settings_.format);
    const FormatInfo info = InfoOf(settings_.format);

    file_ = std::make_unique<support::FileReplacement>(settings_.path);

    int err = avformat_alloc_output_context2(&format_, nullptr, info.muxer, nullptr);
    if (err < 0 || !format_)
        FailWith(err, std::string("Cannot make a ") + info.muxer + " file");
    first_ = OpenCoder();
    const int parts =
        settings_.format == VideoFormat::Mp4H264 ? std::clamp(settings_.parts, 1, kMostParts) : 1;
    for (int part = 2; part <= parts; ++part) {
        // The file's one stream is described by the first encoder's headers (the H.264
        // parameter sets): every part must decode with them.
        std::unique_ptr<Coder> later = OpenCoder();
        const AVCodecContext* a = first_->codec;
        const AVCodecContext* b = later->codec;
        if (a->extradata_size != b->extradata_size ||
            (a->extradata_size > 0 &&
             std::memcmp(a->extradata, b->extradata, static_cast<std::size_t>(a->extradata_size)) !=
                 0))
            break;
        later->keeps = true;
        later_.push_back(std::move(later));
    }
}

std::unique_ptr<VideoEncoder::Coder> VideoEncoder::OpenCoder() {
    const FormatInfo info = InfoOf(settings_.format);
    const AVCodec* codec = avcodec_find_encoder_by_name(info.encoder);
    auto coder = std::make_unique<Coder>();
    coder->codec = avcodec_alloc_context3(codec);
    coder->packet = av_packet_alloc();
    AVCodecContext* context = coder->codec;
    if (!context || !coder->packet)
        throw std::bad_alloc();

    const AVRational timeBase{1, settings_.ticksPerSecond};
    context->width = Even(settings_.width);
    context->height = Even(settings_.height);
    context->sample_aspect_ratio = AVRational{1, 1};
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = timeBase;
    context->color_range = AVCOL_RANGE_MPEG;
    context->colorspace = AVCOL_SPC_BT709;
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* options = nullptr;
    SetOption(&options, "threads",
              settings_.threads > 0 ? std::to_string(settings_.threads).c_str() : "auto");
    if (settings_.format == VideoFormat::Mp4H264) {
        SetOption(&options, "preset", "veryfast");
        if (settings_.lookahead > 0)
            SetOption(&options, "rc-lookahead", std::to_string(settings_.lookahead).c_str());
    } else {
        SetOption(&options, "crf", "32");
        SetOption(&options, "b", "0");
        SetOption(&options, "deadline", "good");
        SetOption(&options, "cpu-used", "4");
        SetOption(&options, "row-mt", "1");
    }
    const int err = avcodec_open2(context, codec, &options);
    av_dict_free(&options);
    if (err < 0)
        FailWith(err, std::string("Cannot start the ") + VideoEncoderDescription(settings_.format) +
                          " encoder");
    return coder;
}

void VideoEncoder::SetTimeline(std::vector<VideoChapter> chapters,
                               std::vector<VideoCaption> captions) {
    if (begun_)
        throw VideoError("A video's chapters and captions come before its first frame");
    CheckTimeline(chapters, captions);
    settings_.chapters = std::move(chapters);
    settings_.captions = std::move(captions);
}

void VideoEncoder::Begin() {
    begun_ = true;
    const AVRational timeBase{1, settings_.ticksPerSecond};
    stream_ = avformat_new_stream(format_, nullptr);
    if (!stream_)
        throw std::bad_alloc();
    stream_->time_base = timeBase;
    stream_->avg_frame_rate = AVRational{0, 1};
    int err = avcodec_parameters_from_context(stream_->codecpar, first_->codec);
    if (err < 0)
        FailWith(err, "Cannot describe the video stream");

    if (!settings_.captions.empty()) {
        captionStream_ = avformat_new_stream(format_, nullptr);
        if (!captionStream_)
            throw std::bad_alloc();
        captionStream_->time_base = timeBase;
        AVCodecParameters* par = captionStream_->codecpar;
        par->codec_type = AVMEDIA_TYPE_SUBTITLE;
        if (settings_.format == VideoFormat::Mp4H264) {
            par->codec_id = AV_CODEC_ID_MOV_TEXT;
            // The text sample description (3GPP TS 26.245): white text of 18 points centred at
            // the bottom, on no background, in the player's sans-serif font.
            static const std::uint8_t kSampleEntry[] = {
                0,    0,    0,    0,                       // display flags
                1,                                         // horizontally centred
                0xFF,                                      // at the bottom
                0,    0,    0,    0,                       // background RGBA
                0,    0,    0,    0,    0,   0,   0,   0,  // text box: the whole track
                0,    0,    0,    0,                       // style record: characters 0 to 0
                0,    1,                                   // font 1
                0,                                         // plain
                18,                                        // points
                0xFF, 0xFF, 0xFF, 0xFF,                    // text RGBA
                0,    0,    0,    23,   'f', 't', 'a', 'b', 0,   1,  // font table, one font:
                0,    1,    10,   's',  'a', 'n', 's', '-', 's', 'e', 'r', 'i', 'f'};
            par->extradata = static_cast<std::uint8_t*>(
                av_mallocz(sizeof kSampleEntry + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!par->extradata)
                throw std::bad_alloc();
            std::memcpy(par->extradata, kSampleEntry, sizeof kSampleEntry);
            par->extradata_size = static_cast<int>(sizeof kSampleEntry);
        } else {
            par->codec_id = AV_CODEC_ID_WEBVTT;
        }
        av_dict_set(&captionStream_->metadata, "title", "Speaker notes", 0);
        captionStream_->disposition = AV_DISPOSITION_DEFAULT;
    }

    if (!settings_.chapters.empty()) {
        format_->chapters =
            static_cast<AVChapter**>(av_calloc(settings_.chapters.size(), sizeof(AVChapter*)));
        if (!format_->chapters)
            throw std::bad_alloc();
    }
    for (std::size_t i = 0; i < settings_.chapters.size(); ++i) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!chapter)
            throw std::bad_alloc();
        format_->chapters[i] = chapter;
        format_->nb_chapters = static_cast<unsigned>(i) + 1;
        chapter->id = static_cast<std::int64_t>(i) + 1;
        chapter->time_base = timeBase;
        chapter->start = settings_.chapters[i].start;
        chapter->end = settings_.chapters[i].end;
        av_dict_set(&chapter->metadata, "title", settings_.chapters[i].title.c_str(), 0);
    }

    format_->pb = OpenIo(file_->fd(), true);
    if (!format_->pb)
        throw std::bad_alloc();
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->io_open = OpenAgain;
    format_->io_close2 = CloseAgain;
    av_dict_set(&format_->metadata, "encoding_tool", "Tevrano", 0);

    AVDictionary* muxing = nullptr;
    if (settings_.format == VideoFormat::Mp4H264)
        SetOption(&muxing, "movflags", "+faststart");
    err = avformat_write_header(format_, &muxing);
    av_dict_free(&muxing);
    if (err < 0)
        FailWith(err, "Cannot write the video's header");
    headerWritten_ = true;
}

VideoEncoder::~VideoEncoder() {
    Release();
    // file_ goes last: the temporary file is removed unless Finish() landed it.
}

void VideoEncoder::Release() noexcept {
    if (format_) {
        AVIOContext* pb = format_->pb;
        format_->pb = nullptr;
        CloseIo(pb);
        avformat_free_context(format_);
        format_ = nullptr;
    }
    later_.clear();
    first_.reset();
}

std::int64_t VideoEncoder::BytesWritten() const {
    if (!format_ || !format_->pb)
        return 0;
    struct stat info {};
    return ::fstat(static_cast<FileIo*>(format_->pb->opaque)->fd, &info) == 0 ? info.st_size : 0;
}

void VideoEncoder::FailWith(int averror, const std::string& what) {
    // A failed write of the file is the file's failure (a full disk): say so with its name.
    int fileError = 0;
    if (format_ && format_->pb)
        fileError = static_cast<FileIo*>(format_->pb->opaque)->error;
    if (fileError != 0 && file_)
        file_->Fail(fileError, std::strerror(fileError));
    throw VideoError(what + ": " + AvErrorText(averror));
}

void VideoEncoder::Add(const QImage& image, const VideoFrameTiming& timing) {
    if (!maker_)
        maker_ = std::make_unique<VideoPictureMaker>(settings_.width, settings_.height);
    Add(maker_->Make(image), timing);
}

std::int64_t VideoEncoder::FramesAdded() const {
    std::int64_t frames = first_ ? first_->frames : 0;
    for (const auto& part : later_)
        frames += part->frames;
    return frames;
}

void VideoEncoder::SplitAt(std::vector<std::int64_t> starts) {
    if (starts.size() > later_.size())
        throw VideoError("A video of " + std::to_string(Parts()) + " parts cannot be split " +
                         std::to_string(starts.size()) + " times");
    if (begun_)
        throw VideoError("A video is split before its first frame");
    std::int64_t before = 0;
    for (std::int64_t start : starts) {
        if (start <= before)
            throw VideoError("A video's parts start in order after its first frame, not at " +
                             std::to_string(start));
        before = start;
    }
    splits_ = std::move(starts);
}

// Checks a frame for `coder` and readies it.
void VideoEncoder::Prepare(Coder& coder, AVFrame* frame, const VideoFrameTiming& timing) {
    if (finished_)
        throw VideoError("A frame added to a finished video");
    if (frame == nullptr)
        throw VideoError("An empty frame added to a video");
    if (frame->width != coder.codec->width || frame->height != coder.codec->height)
        throw VideoError("A frame of another size added to a video");
    if (timing.start <= coder.lastStart || timing.start < coder.end || timing.duration < 1) {
        throw VideoError("Frame times out of order: a frame at " + std::to_string(timing.start) +
                         " lasting " + std::to_string(timing.duration) + " after one ending at " +
                         std::to_string(coder.end));
    }
    frame->pts = timing.start;
    frame->pict_type = timing.key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    av_frame_remove_side_data(frame, AV_FRAME_DATA_REGIONS_OF_INTEREST);
    if (timing.finer) {
        AVFrameSideData* side = av_frame_new_side_data(frame, AV_FRAME_DATA_REGIONS_OF_INTEREST,
                                                       sizeof(AVRegionOfInterest));
        if (!side)
            throw VideoError("Out of memory for a frame of the video");
        auto* whole = reinterpret_cast<AVRegionOfInterest*>(side->data);
        *whole = AVRegionOfInterest{sizeof(AVRegionOfInterest), 0, frame->height, 0, frame->width,
                                    AVRational{-1, kFinerShare}};
    }
    frame->color_range = coder.codec->color_range;
    frame->colorspace = coder.codec->colorspace;
    frame->color_primaries = coder.codec->color_primaries;
    frame->color_trc = coder.codec->color_trc;
}

void VideoEncoder::Add(VideoPicture picture, const VideoFrameTiming& timing) {
    AVFrame* frame = picture.frame_;
    Prepare(*first_, frame, timing);
    if (!splits_.empty() && timing.start + timing.duration > splits_.front())
        throw VideoError("A frame at " + std::to_string(timing.start) + " lasting " +
                         std::to_string(timing.duration) +
                         " ends past the start of the second part, at " +
                         std::to_string(splits_.front()));
    if (!begun_)
        Begin();
    if (!headerWritten_)
        throw VideoError("A frame added to a video whose header could not be written");
    WriteCaptionsUpTo(timing.start);
    Send(*first_, frame, timing);
}

void VideoEncoder::AddToPart(int part, VideoPicture picture, const VideoFrameTiming& timing) {
    if (part < 1 || part > static_cast<int>(splits_.size()))
        throw VideoError("A frame added to part " + std::to_string(part + 1) + " of a video of " +
                         std::to_string(splits_.size() + 1) + " parts");
    AVFrame* frame = picture.frame_;
    Coder& coder = *later_[static_cast<std::size_t>(part - 1)];
    Prepare(coder, frame, timing);
    const std::int64_t from = splits_[static_cast<std::size_t>(part - 1)];
    const std::optional<std::int64_t> to =
        part < static_cast<int>(splits_.size())
            ? std::optional<std::int64_t>(splits_[static_cast<std::size_t>(part)])
            : std::nullopt;
    if (timing.start < from || (to && timing.start + timing.duration > *to))
        throw VideoError("A frame at " + std::to_string(timing.start) + " lasting " +
                         std::to_string(timing.duration) + " added to part " +
                         std::to_string(part + 1) + ", from " + std::to_string(from) +
                         (to ? " to " + std::to_string(*to) : std::string()));
    Send(coder, frame, timing);
}

// Notes a frame checked by Prepare as sent, and encodes it.
void VideoEncoder::Send(Coder& coder, AVFrame* frame, const VideoFrameTiming& timing) {
    coder.durations[timing.start] = timing.duration;
    coder.lastStart = timing.start;
    coder.end = timing.start + timing.duration;
    ++coder.frames;
    Encode(coder, frame);
}

void VideoEncoder::Encode(Coder& coder, AVFrame* frame) {
    int err = avcodec_send_frame(coder.codec, frame);
    if (err < 0)
        EncoderFailed(coder, err);
    Drain(coder);
}

void VideoEncoder::EncoderFailed(const Coder& coder, int averror) {
    const std::string what = "The " + VideoEncoderDescription(settings_.format) + " encoder failed";
    // A later part's encoder runs beside the writes of the first part: the file is not its.
    if (coder.keeps)
        throw VideoError(what + ": " + AvErrorText(averror));
    FailWith(averror, what);
}

void VideoEncoder::Drain(Coder& coder) {
    for (;;) {
        int err = avcodec_receive_packet(coder.codec, coder.packet);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return;
        if (err < 0)
            EncoderFailed(coder, err);
        // Each packet lasts as long as the frame it holds (libavcodec leaves that to us).
        const auto found = coder.durations.find(coder.packet->pts);
        if (found != coder.durations.end()) {
            coder.packet->duration = found->second;
            coder.durations.erase(found);
        }
        if (coder.keeps) {
            AVPacket* kept = av_packet_alloc();
            if (!kept)
                throw std::bad_alloc();
            av_packet_move_ref(kept, coder.packet);
            coder.kept.push_back(kept);
            continue;
        }
        WritePacket(coder, coder.packet);
    }
}

void VideoEncoder::WritePacket(const Coder& coder, AVPacket* packet) {
    av_packet_rescale_ts(packet, coder.codec->time_base, stream_->time_base);
    packet->stream_index = stream_->index;
    const int err = av_interleaved_write_frame(format_, packet);
    av_packet_unref(packet);
    if (err < 0)
        FailWith(err, "Cannot write the video");
}

// The captions that start by `time`, each a packet of the subtitle stream: in MP4 a text
// sample (its length in 16 bits, big-endian, then its UTF-8 text), in WebM the cue's text.
// A gap between two captions is an empty sample in MP4, where the samples follow each other.
void VideoEncoder::WriteCaptionsUpTo(std::int64_t time) {
    if (!captionStream_)
        return;
    const bool mp4 = settings_.format == VideoFormat::Mp4H264;
    const auto write = [&](const std::string& text, std::int64_t start, std::int64_t end) {
        std::string data;
        if (mp4) {
            const std::size_t length = std::min<std::size_t>(text.size(), 0xFFFF);
            data += static_cast<char>(length >> 8);
            data += static_cast<char>(length & 0xFF);
            data += text.substr(0, length);
        } else {
            data = VttCueText(text);  // a cue's text is WebVTT markup
        }
        AVPacket* packet = av_packet_alloc();
        if (!packet || av_new_packet(packet, static_cast<int>(data.size())) < 0) {
            av_packet_free(&packet);
            throw std::bad_alloc();
        }
        if (!data.empty())
            std::memcpy(packet->data, data.data(), data.size());
        packet->pts = packet->dts = start;
        packet->duration = end - start;
        packet->stream_index = captionStream_->index;
        packet->flags |= AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(packet, AVRational{1, settings_.ticksPerSecond},
                             captionStream_->time_base);
        const int err = av_interleaved_write_frame(format_, packet);
        av_packet_free(&packet);
        if (err < 0)
            FailWith(err, "Cannot write the video's captions");
    };
    while (nextCaption_ < settings_.captions.size() &&
           settings_.captions[nextCaption_].start <= time) {
        const VideoCaption& caption = settings_.captions[nextCaption_];
        const std::int64_t previousEnd =
            nextCaption_ == 0 ? 0 : settings_.captions[nextCaption_ - 1].end;
        if (mp4 && caption.start > previousEnd)
            write({}, previousEnd, caption.start);
        write(caption.text, caption.start, caption.end);
        ++nextCaption_;
    }
}

void VideoEncoder::Finish() {
    if (finished_)
        throw VideoError("A video finished twice");
    if (FramesAdded() == 0)
        throw VideoError("A video needs at least one frame");
    finished_ = true;
    if (first_->frames > 0)
        Encode(*first_, nullptr);
    for (const auto& part : later_) {
        // Each later part after the parts before, its captions with it.
        if (part->frames == 0)
            continue;
        if (!begun_)
            throw VideoError("A video's later parts need a first part before them");
        Encode(*part, nullptr);
        for (AVPacket*& packet : part->kept) {
            WriteCaptionsUpTo(packet->pts);
            WritePacket(*part, packet);
            av_packet_free(&packet);
        }
        part->kept.clear();
    }
    WriteCaptionsUpTo(std::numeric_limits<std::int64_t>::max());

    int err = av_write_trailer(format_);
    if (err < 0)
        FailWith(err, "Cannot finish the video");
    avio_flush(format_->pb);
    if (format_->pb->error < 0)
        FailWith(format_->pb->error, "Cannot finish the video");
    file_->Commit();
}

}  // namespace tevrano::video
