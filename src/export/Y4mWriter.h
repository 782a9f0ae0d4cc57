#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/Bitmap.h"
#include "export/AnimationEncoder.h"
#include "export/ByteSink.h"
#include "export/YuvPictures.h"

namespace snapwick {

// A recording as a YUV4MPEG2 stream: uncompressed video that ffmpeg, OBS and other video tools read from a
// pipe, written as the frames come, each frame in one piece, so that nothing waits for the end.
//
// The stream runs at a steady rate, framesPerSecond, and its frames are Y'CbCr 4:4:4 (BT.601, limited range,
// which the header states and ffmpeg assumes anyway), so that every phone pixel keeps its colour exactly at
// any enlargement. Frames are expected at that rate, their times counting frames; a frame whose time skips
// some has the frame before repeated into the gap, so that the stream's time stays the recording's. Times at
// another rate are rounded to the stream's frames; a frame that lands on a frame already written follows it.
class Y4mWriter : public AnimationEncoder {
  public:
    // std::invalid_argument for a scale outside 1 to 8 or a rate below 1.
    Y4mWriter(ByteSink stream, int scale, int framesPerSecond);

    std::optional<std::string> refusal(const Bitmap& frame) const override;
    // WriteError (or whatever the stream throws) when the stream does not take a piece.
    void addFrame(const Bitmap& frame, FrameTime shownFrom) override;
    // Repeats the last frame until end, when given; the stream needs nothing else to be complete.
    void finish(std::optional<FrameTime> end) override;
    // The frames added, not counting their repeats.
    int frameCount() const override { return frameCount_; }

  private:
    std::int64_t streamFrameOf(FrameTime time) const;
    // The frames of the stream up to (not including) index, as repeats of the last one.
    void repeatUntil(std::int64_t index);

    ByteSink stream_;
    int scale_;
    int framesPerSecond_;
    int width_ = 0;
    int height_ = 0;
    int frameCount_ = 0;
    std::int64_t next_ = 0;        // the index in the stream of the next frame written
    std::int64_t firstIndex_ = 0;  // the first frame's time, in frames: the stream's start
    YcbcrPicture ycbcr_;
    std::vector<std::uint8_t> frame_;  // FRAME and the planes of the last frame, as they go out
};

}  // namespace snapwick
