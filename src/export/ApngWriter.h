#pragma once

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

// How long a frame is shown: numerator seconds over denominator, as a frame control chunk holds it.
struct ApngDelay {
    std::uint16_t numerator = 0;
    std::uint16_t denominator = 1000;
    friend bool operator==(const ApngDelay&, const ApngDelay&) = default;
};

// The delay of a frame shown from one time to the next (of one clock).
ApngDelay ApngDelayBetween(FrameTime from, FrameTime to);

// An animated PNG (APNG) built as its frames arrive, complete after every frame, so that a recording that
// ends early for any reason (a full disk, a signal, a crash) leaves a file that plays the frames before.
// The signature, IHDR and acTL come with the first frame, then each frame as fcTL and its image data (IDAT
// for the first frame, which is also the still picture of viewers without animation, fdAT for the others),
// encoded as a PNG file's image data is, and IEND after it. A frame goes into the file in one write, IEND
// included, over the IEND before it; then the frame count in acTL is written over. A frame that cannot be
// written whole is cut off again, and the file holds the frames before it. Only one frame is ever held.
// Each frame's delay is written as a fraction of a second, exactly: the ticks it is shown over the clock's
// ticks a second (milliseconds over 1000 as captured, 1 over the rate at a steady rate); a delay that does
// not fit the fields' 16 bits is written in milliseconds, at most 65.535 s. A frame's delay is written over
// when the next frame's time is known. The animation loops for ever.
class ApngWriter : public AnimationEncoder {
  public:
    ApngWriter(AnimationFile file, int scale);

    std::optional<std::string> refusal(const Bitmap& frame) const override;
    // WriteError when the frame cannot be written, after which the file holds the frames before it where it
    // could be cut back.
    void addFrame(const Bitmap& frame, FrameTime shownFrom) override;
    // Writes the last frame's delay when its end is given; the file is complete already.
    void finish(std::optional<FrameTime> end) override;
    int frameCount() const override { return frameCount_; }

  private:
    struct FrameControl {
        std::uint64_t offset = 0;  // of its chunk in the file
        std::uint32_t sequence = 0;
        ApngDelay delay;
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
    FrameTime lastShownFrom_;
    int scale_;
    PngImageData imageData_;
    PngChunk dataChunk_;
};

}  // namespace snapwick
