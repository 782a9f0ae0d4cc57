#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "capture/Bitmap.h"

namespace snapwick {

// When a frame of a recording begins to be shown, counted from the recording's start in ticks of a clock
// that ticks ticksPerSecond times a second. Recorded as captured, the ticks are milliseconds; at a steady
// rate they are frames (ticksPerSecond is the rate), so every time is exact. All the frames of a recording
// share one ticksPerSecond.
struct FrameTime {
    std::int64_t ticks = 0;
    std::int32_t ticksPerSecond = 1000;
    friend bool operator==(const FrameTime&, const FrameTime&) = default;
};

// Where an animation goes: a file whose bytes can be written at any offset, over what is there and on past
// its end, and which can be cut short. Each call throws WriteError when it cannot.
struct AnimationFile {
    std::function<void(std::uint64_t offset, std::span<const std::uint8_t> bytes)> writeAt;
    std::function<void(std::uint64_t size)> cutTo;
};

// The writer of one kind of recording (an animated PNG, a GIF, a video). Frames come at the phone's size, and
// every frame of a recording has the first frame's; each writer is made with the recording's enlargement
// (1 to 8) and shows every phone pixel as a block of that many pixels each way, nearest-neighbour, enlarging
// at whatever step of its encoding costs least.
class AnimationEncoder {
  public:
    virtual ~AnimationEncoder() = default;

    // Why the frame cannot be added (no pixels, another size than the first frame's), in words for the
    // user. Nothing when it can.
    virtual std::optional<std::string> refusal(const Bitmap& frame) const = 0;
    // Adds a frame that is shown from shownFrom until the next frame's time. The last frame is shown for the
    // interval before it (for its one tick at a steady rate, or a second when it is the only one) unless
    // finish names its end. Throws SnapwickError with the refusal for a frame that cannot be added (the
    // recording is as it was), WriteError when the output cannot be written (what the format allows of the
    // frames before is kept).
    virtual void addFrame(const Bitmap& frame, FrameTime shownFrom) = 0;
    // Completes the output. end, when given, is when the last frame stops being shown.
    virtual void finish(std::optional<FrameTime> end) = 0;
    virtual int frameCount() const = 0;
};

}  // namespace snapwick
