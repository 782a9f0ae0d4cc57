#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/Bitmap.h"
#include "export/AnimationEncoder.h"
#include "export/ByteSink.h"
#include "export/PngEncoding.h"

namespace snapwick {

// An animated PNG (APNG) built as its frames arrive, complete after every frame, so that a recording that
// ends early for any reason (a full disk, a signal, a crash) leaves a file that plays the frames before.
// The signature, IHDR and acTL come with the first frame, then each frame as fcTL and its image data (IDAT
// for the first frame, which is also the still picture of viewers without animation, fdAT for the others),
// encoded as a PNG file's image data is, and IEND after it. A frame goes into the file in one write, IEND
// included, over the IEND before it; then the frame count in acTL is written over. A frame that cannot be
// written whole is cut off again, and the file holds the frames before it. Only one frame is ever held.
// A frame is shown from the moment it was captured until the next one was, so each frame's delay
// (milliseconds over 1000) is written over when the next frame arrives; the last frame keeps the interval
// before it. The animation loops for ever.
class ApngWriter {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ApngWriter(AnimationFile file);

    // Why the frame cannot be added: it has no pixels, or not the first frame's size. Nothing when it can.
    std::optional<std::string> refusal(const Bitmap& frame) const;
    // SnapwickError with the refusal for a frame that cannot be added, which leaves the animation as it was;
    // WriteError when the frame cannot be written, after which the file holds the frames before it where it
    // could be cut back.
    void addFrame(const Bitmap& frame, Clock::time_point capturedAt);

    int frameCount() const { return frameCount_; }

  private:
    struct FrameControl {
        std::uint64_t offset = 0;  // of its chunk in the file
        std::uint32_t sequence = 0;
        std::uint16_t delayMs = 0;
    };

    void writeHead(const Bitmap& first);
    void writeFrameControl(const FrameControl& control, const ByteSink& sink);
    void writeAnimationControl(std::uint32_t frames, const ByteSink& sink);
    void encodeFrame(const Bitmap& frame, FrameControl control);
    // After a frame that could not be written: the file as it was after the frame before.
    void cutBackToLastFrame() noexcept;
    ByteSink writeAt(std::uint64_t offset);

    AnimationFile file_;
    std::vector<std::uint8_t> pending_;  // the frame being added, as it goes into the file
    ByteSink appendPending_;
    std::uint64_t end_ = 0;  // where the last frame ends and its IEND begins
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
