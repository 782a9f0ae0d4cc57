#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/Bitmap.h"
#include "export/AnimationEncoder.h"
#include "export/ByteSink.h"
#include "export/GifPalette.h"

namespace snapwick {

// An animated GIF built as its frames arrive, looping for ever.
//
// Into a file that can be gone back into, the GIF is complete after every frame: the header, the screen
// descriptor with the first frame's colours as the global table and the loop extension come with the first
// frame; each frame (its graphic control extension, image descriptor, a local colour table when it needs
// colours the global one lacks, and its LZW data) goes into the file in one write with the trailer after it,
// over the trailer before. The frame before gets its delay written over once this frame's time is known. A
// frame that cannot be written whole is cut off again and the trailer put back. Into a stream, which cannot
// be gone back into, each frame waits, encoded, until the next one's time (or finish) gives its delay.
//
// A frame of 256 colours or fewer keeps them exactly; one of more is quantised with libimagequant. Only the
// rectangle that changed since the frame before is encoded, over the frame before ("do not dispose"), so a
// still screen costs a few bytes a frame. Colours are chosen at the phone's size and the colour indices
// enlarged, every phone pixel a scale × scale block. Memory stays that of a frame or two, however long the
// recording.
//
// Delays count hundredths of a second. Each frame is shown from its time rounded to a hundredth until the
// next frame's time rounded, so the rounding does not add up over a recording. Browsers show delays of 0 and
// 1 as a tenth of a second, so a frame gets at least 2; the time it is shown too long is taken off the frames
// after it, and the animation is back on time as soon as frames come slower than 50 a second.
class GifWriter : public AnimationEncoder {
  public:
    GifWriter(AnimationFile file, int scale);
    GifWriter(ByteSink stream, int scale);

    std::optional<std::string> refusal(const Bitmap& frame) const override;
    void addFrame(const Bitmap& frame, FrameTime shownFrom) override;
    void finish(std::optional<FrameTime> end) override;
    int frameCount() const override { return frameCount_; }

  private:
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // A frame's delay and where the frame after it begins, in hundredths on the animation's clock.
    struct Delay {
        std::uint16_t delay = 0;
        std::int64_t next = 0;
    };

    GifWriter(int scale, std::optional<AnimationFile> file, ByteSink stream);

    void readPixels(const Bitmap& frame);
    Rect changedRect() const;
    // The frame's blocks at the end of pending_: the file's head first for the first frame.
    void encodeFrame(const Rect& rect, std::uint16_t delay);
    void writeIntoFile(const std::optional<Delay>& before);
    void writeIntoStream(const std::optional<Delay>& before);
    // After a frame that could not be written: the file as it was after the frame before.
    void cutBackToLastFrame() noexcept;
    void writeDelayInFile(std::uint16_t delay);
    // The delay of a frame shown from startsAt until endsAt, hundredths on the animation's clock.
    static Delay delayFrom(std::int64_t startsAt, std::int64_t endsAt);

    std::optional<AnimationFile> file_;
    ByteSink stream_;
    int scale_;
    int width_ = 0;
    int height_ = 0;
    int frameCount_ = 0;
    bool finished_ = false;

    // The frame's and the frame before's pixels at the phone's size, packed.
    std::vector<PackedRgb> current_;
    std::vector<PackedRgb> previous_;
    std::vector<std::uint8_t> rowRgb_;
    std::vector<std::uint8_t> indices_;
    std::vector<std::uint8_t> line_;  // one enlarged row of indices
    GifPalette global_;
    GifPalette local_;
    ColourQuantiser quantiser_;

    std::vector<std::uint8_t> pending_;  // the frame being added, as it goes out
    std::size_t pendingDelayAt_ = 0;     // where its delay is in pending_
    std::vector<std::uint8_t> held_;     // into a stream: the last frame, waiting for its delay
    std::size_t heldDelayAt_ = 0;
    std::uint64_t end_ = 0;          // in the file: where the last frame ends and the trailer begins
    std::uint64_t lastDelayAt_ = 0;  // in the file: where the last frame's delay is

    FrameTime lastShownFrom_;
    std::int64_t lastStartsAt_ = 0;  // hundredths on the animation's clock
    std::uint16_t lastDelay_ = 0;    // as the last frame has it until its end is known
};

// The hundredths of a second from the recording's start to the time, rounded to the nearest.
std::int64_t GifCentiseconds(FrameTime time);

}  // namespace snapwick
