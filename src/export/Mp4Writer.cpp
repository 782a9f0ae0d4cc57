#include "export/Mp4Writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <new>
#include <stdexcept>
#include <string>

#include "common/Errors.h"
#include "export/FrameRefusal.h"
#include "export/YuvPictures.h"

namespace snapwick {

namespace {

constexpr int kMaxScale = 8;
constexpr int kIoBufferSize = 64 * 1024;

// x264's settings, measured on phone pictures through ffmpeg's decoder (tests/export/Mp4WriterTest.cpp):
// the PSNR over the phone's pixels of one-pixel red and blue squares at scale 2, of a 16-bit gradient at
// scale 3, and the file size of 20 such frames. "veryfast" with "animation" (stronger deblocking tuned for
// drawn pictures) and CRF 18 gave 34 and 37 dB; CRF 12 with three reference frames (a screen often
// returns to a picture it showed; see below for why one is used) and chroma quantised 3 steps finer than
// brightness (phone colours change at single pixels, 4:2:0 keeps a quarter of them) gives 45 and 41 dB at
// 0.46 and 1.6 times the size (CRF 14 gave 40.4 dB for the gradient, too close to call), and a 240 x 320
// screen at scale 2 takes under 2 ms a frame on one core. x264 holds whole frames for its look ahead and its
// references, each with its interpolated planes, some 1.5 MB apiece at 480 x 640: one reference and no look
// ahead (whose macroblock tree CRF hardly needs on screens) keep the encoder's memory at about 5 MB however
// long the recording, where veryfast's own ten frames ahead and three references took 21 MB, and the tests'
// pictures keep 40 dB.
constexpr const char* kPreset = "veryfast";
constexpr const char* kTune = "animation";
constexpr const char* kCrf = "12";
constexpr const char* kX264Params = "ref=1:chroma-qp-offset=-3:rc-lookahead=0:mbtree=0";
constexpr const char* kProfile = "high";

std::string avErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

int evenAbove(int size) {
    return size + (size & 1);
}

}  // namespace

// The encoder and the muxer of one recording, made with its first frame. The muxer writes through an
// AVIOContext of its own into the VideoFile, and reads back through another one that it opens at the end,
// when it moves the index in front of the frames.
class Mp4Writer::Video {
  public:
    Video(VideoFile& file, int scale, FrameTime first);
    ~Video();
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;

    // Sets up the encoder and the muxer for pictures of width x height, and writes the start of the file.
    void open(int width, int height);
    void encode(const Bitmap& frame, FrameTime shownFrom);
    void finish(std::optional<FrameTime> end);

  private:
    // What the read-back context reads through.
    struct ReadBack {
        Video* video;
        std::uint64_t position = 0;
    };

    // Throws for a failed call: the file's own error when the failure was writing or reading it, else
    // SnapwickError with what was being done and FFmpeg's reason.
    void check(int result, const char* doing) const;
    void throwFileError() const;
    // The frame's time in ticks of the video's time base, counted from the first frame.
    std::int64_t ticksOf(FrameTime time) const;
    // Hands x264 a picture (nothing: the end) and keeps what comes out.
    void send(const AVFrame* picture);
    // Writes the packets that wait, in order, as far as their durations are known.
    void writeReadyPackets();

    template <typename Byte>
    static int writeOut(void* opaque, Byte* bytes, int count);
    static std::int64_t seekOut(void* opaque, std::int64_t offset, int whence);
    static int readIn(void* opaque, std::uint8_t* into, int count);
    static std::int64_t seekIn(void* opaque, std::int64_t offset, int whence);
    static int openForReading(AVFormatContext* format, AVIOContext** context, const char* url, int flags,
                              AVDictionary** options);
    static int closeReading(AVFormatContext* format, AVIOContext* context);
    // The new position for a seek, or a negative error; AVSEEK_SIZE answers the size.
    std::int64_t seekTarget(std::int64_t position, std::int64_t offset, int whence) const;

    VideoFile& file_;
    int scale_;
    int ticksPerSecond_;
    std::int64_t origin_;
    AVCodecContext* codec_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVIOContext* output_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::deque<AVPacket*> waiting_;  // encoded, in decoding order, until their durations are known
    // How long each frame that x264 still holds or whose packet waits is shown, by its time: 0 while the
    // next frame has not come.
    std::map<std::int64_t, std::int64_t> shownFor_;
    std::optional<std::int64_t> lastTicks_;
    std::int64_t lastInterval_ = 0;
    std::uint64_t position_ = 0;  // where the muxer writes next
    std::uint64_t size_ = 0;      // of what the muxer wrote
    std::exception_ptr fileError_;
    YcbcrPicture ycbcr_;
};

Mp4Writer::Video::Video(VideoFile& file, int scale, FrameTime first)
    : file_(file), scale_(scale), ticksPerSecond_(first.ticksPerSecond), origin_(first.ticks) {}

void Mp4Writer::Video::open(int width, int height) {
    // x264 and the muxer report every recording's statistics on the standard error; only errors are kept,
    // unless the program asked for more.
    if (av_log_get_level() == AV_LOG_INFO) {
        av_log_set_level(AV_LOG_ERROR);
    }
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (encoder == nullptr) {
        throw SnapwickError("Cannot encode the video: this FFmpeg has no H.264 encoder (libx264)");
    }
    check(avformat_alloc_output_context2(&format_, nullptr, "mp4", nullptr), "setting up the MP4 muxer");
    codec_ = avcodec_alloc_context3(encoder);
    picture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (codec_ == nullptr || picture_ == nullptr || packet_ == nullptr) {
        throw std::bad_alloc();
    }

    codec_->width = evenAbove(width * scale_);
    codec_->height = evenAbove(height * scale_);
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    codec_->sample_aspect_ratio = {1, 1};
    codec_->time_base = {1, ticksPerSecond_};
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->color_primaries = AVCOL_PRI_SMPTE170M;
    codec_->color_trc = AVCOL_TRC_SMPTE170M;
    codec_->colorspace = AVCOL_SPC_SMPTE170M;
    // Each colour sample is the mean of its 2 x 2 square, centred among its pixels.
    codec_->chroma_sample_location = AVCHROMA_LOC_CENTER;
    codec_->thread_count = 1;
    // Without B-frames every frame is stored in the order it is shown, so that each one's duration in the
    // file (the step to the next one's decoding time) is its own also at uneven times as captured.
    codec_->max_b_frames = 0;
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* settings = nullptr;
    av_dict_set(&settings, "preset", kPreset, 0);
    av_dict_set(&settings, "tune", kTune, 0);
    av_dict_set(&settings, "crf", kCrf, 0);
    av_dict_set(&settings, "profile", kProfile, 0);
    av_dict_set(&settings, "x264-params", kX264Params, 0);
    const int opened = avcodec_open2(codec_, encoder, &settings);
    av_dict_free(&settings);
    check(opened, "starting the H.264 encoder");

    picture_->format = codec_->pix_fmt;
    picture_->width = codec_->width;
    picture_->height = codec_->height;
    check(av_frame_get_buffer(picture_, 0), "making room for a picture");

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) {
        throw std::bad_alloc();
    }
    output_ = avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, &writeOut, &seekOut);
    if (output_ == nullptr) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    format_->pb = output_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->opaque = this;
    format_->io_open = &openForReading;
    format_->io_close2 = &closeReading;

    stream_ = avformat_new_stream(format_, nullptr);
    if (stream_ == nullptr) {
        throw std::bad_alloc();
    }
    stream_->time_base = codec_->time_base;
    check(avcodec_parameters_from_context(stream_->codecpar, codec_), "describing the video stream");
    AVDictionary* muxing = nullptr;
    av_dict_set(&muxing, "movflags", "+faststart", 0);
    const int written = avformat_write_header(format_, &muxing);
    av_dict_free(&muxing);
    check(written, "writing the start of the MP4 file");
}

Mp4Writer::Video::~Video() {
    for (AVPacket*& packet : waiting_) {
        av_packet_free(&packet);
    }
    av_packet_free(&packet_);
    av_frame_free(&picture_);
    avcodec_free_context(&codec_);
    avformat_free_context(format_);
    if (output_ != nullptr) {
        av_freep(&output_->buffer);
        avio_context_free(&output_);
    }
}

void Mp4Writer::Video::throwFileError() const {
    if (fileError_) {
        std::rethrow_exception(fileError_);
    }
}

void Mp4Writer::Video::check(int result, const char* doing) const {
    throwFileError();
    if (result < 0) {
        throw SnapwickError(std::string("Cannot encode the video: ") + doing + " failed (" +
                            avErrorText(result) + ")");
    }
}

std::int64_t Mp4Writer::Video::ticksOf(FrameTime time) const {
    std::int64_t ticks = time.ticks;
    if (time.ticksPerSecond != ticksPerSecond_ && time.ticksPerSecond > 0) {
        ticks = av_rescale(time.ticks, ticksPerSecond_, time.ticksPerSecond);
    }
    return ticks - origin_;
}

void Mp4Writer::Video::encode(const Bitmap& frame, FrameTime shownFrom) {
    check(av_frame_make_writable(picture_), "making a picture writable");
    ycbcr_.assign(frame);
    ycbcr_.enlarge(YuvPlane::Y, scale_,
                   {picture_->data[0], picture_->linesize[0], picture_->width, picture_->height});
    for (const YuvPlane plane : {YuvPlane::Cb, YuvPlane::Cr}) {
        const int index = plane == YuvPlane::Cb ? 1 : 2;
        ycbcr_.enlargeAndHalve(
            plane, scale_,
            {picture_->data[index], picture_->linesize[index], picture_->width / 2, picture_->height / 2});
    }

    std::int64_t ticks = ticksOf(shownFrom);
    if (lastTicks_) {
        ticks = std::max(ticks, *lastTicks_ + 1);
        lastInterval_ = ticks - *lastTicks_;
        shownFor_[*lastTicks_] = lastInterval_;
    }
    picture_->pts = ticks;
    shownFor_[ticks] = 0;
    lastTicks_ = ticks;
    send(picture_);
    writeReadyPackets();
}

void Mp4Writer::Video::finish(std::optional<FrameTime> end) {
    // The last frame is shown until the end, else for as long as the one before, else for a second.
    std::int64_t shown = lastInterval_ > 0 ? lastInterval_ : ticksPerSecond_;
    if (end) {
        shown = std::max<std::int64_t>(ticksOf(*end) - *lastTicks_, 1);
    }
    shownFor_[*lastTicks_] = shown;
    send(nullptr);
    writeReadyPackets();
    check(av_write_trailer(format_), "completing the MP4 file");
}

void Mp4Writer::Video::send(const AVFrame* picture) {
    check(avcodec_send_frame(codec_, picture), "encoding a frame");
    for (;;) {
        const int received = avcodec_receive_packet(codec_, packet_);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return;
        }
        check(received, "encoding a frame");
        AVPacket* kept = av_packet_alloc();
        if (kept == nullptr) {
            throw std::bad_alloc();
        }
        av_packet_move_ref(kept, packet_);
        waiting_.push_back(kept);
    }
}

void Mp4Writer::Video::writeReadyPackets() {
    while (!waiting_.empty()) {
        AVPacket* packet = waiting_.front();
        const auto shown = shownFor_.find(packet->pts);
        if (shown == shownFor_.end()) {
            throw SnapwickError("Cannot encode the video: the encoder gave out a frame of an unknown time");
        }
        if (shown->second == 0) {
            return;
        }
        packet->duration = shown->second;
        shownFor_.erase(shown);
        packet->stream_index = stream_->index;
        av_packet_rescale_ts(packet, codec_->time_base, stream_->time_base);
        waiting_.pop_front();
        const int written = av_interleaved_write_frame(format_, packet);
        av_packet_free(&packet);
        check(written, "writing a frame");
    }
}

std::int64_t Mp4Writer::Video::seekTarget(std::int64_t position, std::int64_t offset, int whence) const {
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return static_cast<std::int64_t>(size_);
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += position;
            break;
        case SEEK_END:
            offset += static_cast<std::int64_t>(size_);
            break;
        default:
            return AVERROR(EINVAL);
    }
    return offset < 0 ? AVERROR(EINVAL) : offset;
}

// Exceptions stop here, as they cannot pass through FFmpeg: the first one is kept, and every call after it
// fails too, so that nothing lands in the file behind a gap.
template <typename Byte>
int Mp4Writer::Video::writeOut(void* opaque, Byte* bytes, int count) {
    auto* video = static_cast<Video*>(opaque);
    if (video->fileError_) {
        return AVERROR(EIO);
    }
    try {
        video->file_.file.writeAt(video->position_,
                                  std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(count)));
    } catch (...) {
        video->fileError_ = std::current_exception();
        return AVERROR(EIO);
    }
    video->position_ += static_cast<std::uint64_t>(count);
    video->size_ = std::max(video->size_, video->position_);
    return count;
}

std::int64_t Mp4Writer::Video::seekOut(void* opaque, std::int64_t offset, int whence) {
    auto* video = static_cast<Video*>(opaque);
    const std::int64_t target =
        video->seekTarget(static_cast<std::int64_t>(video->position_), offset, whence);
    if (target >= 0 && (whence & AVSEEK_SIZE) == 0) {
        video->position_ = static_cast<std::uint64_t>(target);
    }
    return target;
}

int Mp4Writer::Video::readIn(void* opaque, std::uint8_t* into, int count) {
    auto* reading = static_cast<ReadBack*>(opaque);
    Video* video = reading->video;
    if (video->fileError_) {
        return AVERROR(EIO);
    }
    std::size_t got = 0;
    try {
        got = video->file_.readAt(reading->position, std::span(into, static_cast<std::size_t>(count)));
    } catch (...) {
        video->fileError_ = std::current_exception();
        return AVERROR(EIO);
    }
    if (got == 0) {
        return AVERROR_EOF;
    }
    reading->position += got;
    return static_cast<int>(got);
}

std::int64_t Mp4Writer::Video::seekIn(void* opaque, std::int64_t offset, int whence) {
    auto* reading = static_cast<ReadBack*>(opaque);
    const std::int64_t target =
        reading->video->seekTarget(static_cast<std::int64_t>(reading->position), offset, whence);
    if (target >= 0 && (whence & AVSEEK_SIZE) == 0) {
        reading->position = static_cast<std::uint64_t>(target);
    }
    return target;
}

// The muxer opens its output again by name to read it back; whatever the name, it gets the VideoFile.
int Mp4Writer::Video::openForReading(AVFormatContext* format, AVIOContext** context, const char*, int flags,
                                     AVDictionary**) {
    if ((flags & AVIO_FLAG_WRITE) != 0) {
        return AVERROR(EPERM);
    }
    auto* reading = new (std::nothrow) ReadBack{static_cast<Video*>(format->opaque)};
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    *context = reading != nullptr && buffer != nullptr
                   ? avio_alloc_context(buffer, kIoBufferSize, 0, reading, &readIn, nullptr, &seekIn)
                   : nullptr;
    if (*context == nullptr) {
        av_free(buffer);
        delete reading;
        return AVERROR(ENOMEM);
    }
    return 0;
}

int Mp4Writer::Video::closeReading(AVFormatContext*, AVIOContext* context) {
    delete static_cast<ReadBack*>(context->opaque);
    av_freep(&context->buffer);
    avio_context_free(&context);
    return 0;
}

Mp4Writer::Mp4Writer(VideoFile file, int scale) : file_(std::move(file)), scale_(scale) {
    if (scale < 1 || scale > kMaxScale) {
        throw std::invalid_argument("an MP4 video at scale " + std::to_string(scale));
    }
}

Mp4Writer::~Mp4Writer() = default;

std::optional<std::string> Mp4Writer::refusal(const Bitmap& frame) const {
    return RecordingFrameRefusal(frame, frameCount_ > 0, width_, height_);
}

void Mp4Writer::addFrame(const Bitmap& frame, FrameTime shownFrom) {
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    if (finished_) {
        throw std::logic_error("a frame added to a finished video");
    }
    if (const std::optional<std::string> refused = refusal(frame)) {
        throw SnapwickError(*refused);
    }
    if (shownFrom.ticksPerSecond < 1) {
        throw std::invalid_argument("frame times of " + std::to_string(shownFrom.ticksPerSecond) +
                                    " ticks a second");
    }
    try {
        if (!video_) {
            video_ = std::make_unique<Video>(file_, scale_, shownFrom);
            video_->open(frame.width(), frame.height());
            width_ = frame.width();
            height_ = frame.height();
        }
        video_->encode(frame, shownFrom);
    } catch (...) {
        failure_ = std::current_exception();
        video_.reset();
        throw;
    }
    ++frameCount_;
}

void Mp4Writer::finish(std::optional<FrameTime> end) {
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    if (finished_ || !video_) {
        return;
    }
    try {
        video_->finish(end);
    } catch (...) {
        failure_ = std::current_exception();
        video_.reset();
        throw;
    }
    finished_ = true;
    video_.reset();
}

}  // namespace snapwick
