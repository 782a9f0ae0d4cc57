#include "export/ApngWriter.h"

#include <algorithm>
#include <string>

#include "common/Errors.h"
#include "export/ByteOrder.h"
#include "export/Enlarge.h"
#include "export/FrameRefusal.h"

namespace snapwick {

namespace {

constexpr std::size_t kAnimationControlSize = 8;
constexpr std::size_t kFrameControlSize = 26;
constexpr std::size_t kSequenceSize = 4;   // leads every fdAT chunk's data
constexpr std::size_t kEndChunkSize = 12;  // IEND: its length, type and CRC
constexpr std::int64_t kMostInField = 65535;
constexpr FrameTime kLoneFrameShown{1, 1};  // a second, for a recording of one frame

void putBig16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

}  // namespace

ApngDelay ApngDelayBetween(FrameTime from, FrameTime to) {
    const std::int64_t ticks = std::max<std::int64_t>(to.ticks - from.ticks, 0);
    if (ticks <= kMostInField && to.ticksPerSecond <= kMostInField) {
        return {static_cast<std::uint16_t>(ticks), static_cast<std::uint16_t>(to.ticksPerSecond)};
    }
    // Milliseconds, rounded half up.
    const std::int64_t ms = (ticks * 2000 / to.ticksPerSecond + 1) / 2;
    return {static_cast<std::uint16_t>(std::min(ms, kMostInField)), 1000};
}

ApngWriter::ApngWriter(AnimationFile file, int scale)
    : file_(std::move(file)),
      appendPending_(AppendTo(pending_)),
      scale_(scale),
      dataChunk_(kSequenceSize + kPngIdatSize) {}

ByteSink ApngWriter::writeAt(std::uint64_t offset) {
    return [this, offset](std::span<const std::uint8_t> bytes) { file_.writeAt(offset, bytes); };
}

void ApngWriter::writeAnimationControl(std::uint32_t frames, const ByteSink& sink) {
    PngChunk chunk(kAnimationControlSize);
    PutBig32(chunk.data(), frames);
    PutBig32(chunk.data() + 4, 0);  // plays: 0 loops for ever
    chunk.emit("acTL", kAnimationControlSize, sink);
}

void ApngWriter::writeFrameControl(const FrameControl& control, const ByteSink& sink) {
    PngChunk chunk(kFrameControlSize);
    std::uint8_t* data = chunk.data();
    PutBig32(data, control.sequence);
    PutBig32(data + 4, static_cast<std::uint32_t>(width_));
    PutBig32(data + 8, static_cast<std::uint32_t>(height_));
    PutBig32(data + 12, 0);  // x offset
    PutBig32(data + 16, 0);  // y offset
    putBig16(data + 20, control.delay.numerator);
    putBig16(data + 22, control.delay.denominator);
    data[24] = 0;  // dispose: none, the next frame covers the whole canvas
    data[25] = 0;  // blend: source, the frame replaces what was there
    chunk.emit("fcTL", kFrameControlSize, sink);
}

void ApngWriter::writeHead(const Bitmap& first) {
    width_ = first.width() * scale_;
    height_ = first.height() * scale_;
    WritePngSignature(appendPending_);
    WritePngHeader(width_, height_, appendPending_);
    animationControlOffset_ = pending_.size();
    writeAnimationControl(1, appendPending_);
}

std::optional<std::string> ApngWriter::refusal(const Bitmap& frame) const {
    return RecordingFrameRefusal(frame, frameCount_ > 0, width_ / scale_, height_ / scale_);
}

void ApngWriter::encodeFrame(const Bitmap& frame, FrameControl control) {
    writeFrameControl(control, appendPending_);
    WithEnlargement(frame, scale_, [&](const Bitmap& shown) {
        if (frameCount_ == 0) {
            imageData_.encode(shown, dataChunk_, 0, [&](std::size_t pieceSize) {
                dataChunk_.emit("IDAT", pieceSize, appendPending_);
            });
        } else {
            imageData_.encode(shown, dataChunk_, kSequenceSize, [&](std::size_t pieceSize) {
                PutBig32(dataChunk_.data(), sequence_++);
                dataChunk_.emit("fdAT", kSequenceSize + pieceSize, appendPending_);
            });
        }
    });
    PngChunk end(0);
    end.emit("IEND", 0, appendPending_);
}

void ApngWriter::cutBackToLastFrame() noexcept {
    try {
        file_.cutTo(end_);
        if (frameCount_ > 0) {
            PngChunk end(0);
            end.emit("IEND", 0, writeAt(end_));
        }
    } catch (const SnapwickError&) {
        // The file keeps what it could not be cut back from; the error of the frame is what is reported.
    }
}

void ApngWriter::addFrame(const Bitmap& frame, FrameTime shownFrom) {
    if (const std::optional<std::string> refused = refusal(frame)) {
        throw SnapwickError(*refused);
    }
    pending_.clear();
    if (frameCount_ == 0) {
        writeHead(frame);
    }
    const std::uint32_t firstSequence = sequence_;
    FrameControl control{end_ + pending_.size(), sequence_++, ApngDelayBetween({}, kLoneFrameShown)};
    if (lastFrame_) {
        // The frame before was shown until now; this one gets the same until its own end is known.
        lastFrame_->delay = ApngDelayBetween(lastShownFrom_, shownFrom);
        control.delay = lastFrame_->delay;
    }
    encodeFrame(frame, control);
    try {
        if (lastFrame_) {
            writeFrameControl(*lastFrame_, writeAt(lastFrame_->offset));
        }
        file_.writeAt(end_, pending_);
        if (frameCount_ > 0) {
            writeAnimationControl(static_cast<std::uint32_t>(frameCount_ + 1),
                                  writeAt(animationControlOffset_));
        }
    } catch (const SnapwickError&) {
        cutBackToLastFrame();
        sequence_ = firstSequence;
        throw;
    }
    end_ += pending_.size() - kEndChunkSize;
    lastFrame_ = control;
    lastShownFrom_ = shownFrom;
    ++frameCount_;
}

void ApngWriter::finish(std::optional<FrameTime> end) {
    if (lastFrame_ && end) {
        lastFrame_->delay = ApngDelayBetween(lastShownFrom_, *end);
        writeFrameControl(*lastFrame_, writeAt(lastFrame_->offset));
    }
}

}  // namespace snapwick
