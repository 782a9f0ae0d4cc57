#include "export/Y4mWriter.h"

#include <stdexcept>
#include <string>

#include "common/Errors.h"
#include "export/FrameRefusal.h"

namespace snapwick {

namespace {

constexpr int kMaxScale = 8;
constexpr char kFrameMark[] = "FRAME\n";
constexpr std::size_t kFrameMarkSize = sizeof kFrameMark - 1;

}  // namespace

Y4mWriter::Y4mWriter(ByteSink stream, int scale, int framesPerSecond)
    : stream_(std::move(stream)), scale_(scale), framesPerSecond_(framesPerSecond) {
    if (scale < 1 || scale > kMaxScale || framesPerSecond < 1) {
        throw std::invalid_argument("a YUV4MPEG2 stream at scale " + std::to_string(scale) + " and " +
                                    std::to_string(framesPerSecond) + " frames a second");
    }
}

std::optional<std::string> Y4mWriter::refusal(const Bitmap& frame) const {
    return RecordingFrameRefusal(frame, frameCount_ > 0, width_, height_);
}

std::int64_t Y4mWriter::streamFrameOf(FrameTime time) const {
    if (time.ticksPerSecond == framesPerSecond_ || time.ticksPerSecond <= 0) {
        return time.ticks;
    }
    const std::int64_t scaled = time.ticks * framesPerSecond_;
    const std::int64_t half = time.ticksPerSecond / 2;
    return (scaled >= 0 ? scaled + half : scaled - half) / time.ticksPerSecond;
}

void Y4mWriter::repeatUntil(std::int64_t index) {
    for (; next_ < index; ++next_) {
        stream_(frame_);
    }
}

void Y4mWriter::addFrame(const Bitmap& frame, FrameTime shownFrom) {
    if (const std::optional<std::string> refused = refusal(frame)) {
        throw SnapwickError(*refused);
    }
    const std::int64_t index = streamFrameOf(shownFrom);
    if (frameCount_ == 0) {
        width_ = frame.width();
        height_ = frame.height();
        firstIndex_ = index;
        const std::string header =
            "YUV4MPEG2 W" + std::to_string(width_ * scale_) + " H" + std::to_string(height_ * scale_) + " F" +
            std::to_string(framesPerSecond_) + ":1 Ip A1:1 C444 XYSCSS=444 XCOLORRANGE=LIMITED\n";
        stream_(std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size()));
    } else {
        repeatUntil(index - firstIndex_);
    }

    const int width = width_ * scale_;
    const int height = height_ * scale_;
    const std::size_t planeSize = static_cast<std::size_t>(width) * height;
    frame_.resize(kFrameMarkSize + 3 * planeSize);
    std::copy(kFrameMark, kFrameMark + kFrameMarkSize, frame_.begin());
    ycbcr_.assign(frame);
    for (const YuvPlane plane : {YuvPlane::Y, YuvPlane::Cb, YuvPlane::Cr}) {
        std::uint8_t* data = frame_.data() + kFrameMarkSize + static_cast<std::size_t>(plane) * planeSize;
        ycbcr_.enlarge(plane, scale_, {data, width, width, height});
    }
    stream_(frame_);
    ++next_;
    ++frameCount_;
}

void Y4mWriter::finish(std::optional<FrameTime> end) {
    if (frameCount_ > 0 && end) {
        repeatUntil(streamFrameOf(*end) - firstIndex_);
    }
}

}  // namespace snapwick
