#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "capture/Bitmap.h"
#include "export/ByteSink.h"
#include "export/PngEncoding.h"

namespace snapwick {

// Where an animation goes: appended piece by piece, and bytes already appended written over in place once
// the value they hold is known (the frame count, a frame's delay).
struct RewritableSink {
    ByteSink append;
    std::function<void(std::uint64_t offset, std::span<const std::uint8_t> bytes)> rewrite;
};

// An animated PNG (APNG) built as its frames arrive, so that only one frame is ever held: the signature,
// IHDR and acTL come with the first frame, then each frame as fcTL and its image data (IDAT for the first
// frame, which is also the still picture of viewers without animation, fdAT for the others), encoded as a
// PNG file's image data is; finish() adds IEND and writes the frame count into acTL. A frame is shown from
// the moment it was captured until the next one was, so each frame's delay (milliseconds over 1000) is
// written over when the next frame arrives; the last frame keeps the interval before it. The animation
// loops for ever.
class ApngWriter {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ApngWriter(RewritableSink sink);

    // Why the frame cannot be added: it has no pixels, or not the first frame's size. Nothing when it can.
    std::optional<std::string> refusal(const Bitmap& frame) const;
    // SnapwickError with the refusal for a frame that cannot be added, which leaves the animation as it was.
    void addFrame(const Bitmap& frame, Clock::time_point capturedAt);
    // SnapwickError when no frame was added.
    void finish();

    int frameCount() const { return frameCount_; }

  private:
    struct FrameControl {
        std::uint64_t offset = 0;  // of its chunk in the file
        std::uint32_t sequence = 0;
        std::uint16_t delayMs = 0;
    };

    void append(std::span<const std::uint8_t> bytes);
    void writeHead(const Bitmap& first);
    void writeFrameControl(const FrameControl& control, const ByteSink& sink);
    void writeAnimationControl(std::uint32_t frames, const ByteSink& sink);
    ByteSink rewriteAt(std::uint64_t offset);

    RewritableSink sink_;
    std::uint64_t written_ = 0;
    int width_ = 0;
    int height_ = 0;
    int frameCount_ = 0;
    std::uint32_t sequence_ = 0;
    std::uint64_t animationControlOffset_ = 0;
    std::optional<FrameControl> lastFrame_;
    Clock::time_point lastCapturedAt_;
    PngImageData imageData_;
    PngChunk dataChunk_;
};

// The delay field of a frame: whole milliseconds, at most 65,535.
std::uint16_t ApngDelayMs(std::chrono::steady_clock::duration shown);

}  // namespace snapwick
