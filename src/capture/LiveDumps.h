#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "capture/Bitmap.h"
#include "capture/ScreenDump.h"

namespace snapwick {

// Frames per second over the last frames: how many intervals lie between the completions of the last
// kFramesMeasured frames, over the time they span. Known from the second frame on.
class FrameRate {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kFramesMeasured = 10;

    void frameCompleted(Clock::time_point at);
    std::optional<double> perSecond() const;

  private:
    std::deque<Clock::time_point> completions_;
};

// A caption with the frame rate after it, at one decimal: "Bitmap - 240 x 320 - 6.8 fps"; the caption alone
// while no rate is known.
std::string CaptionWithFrameRate(const std::string& caption, std::optional<double> framesPerSecond);

// A live view: dumps taken back to back, one per call to next(), each shown as it completes. The Java keys
// go before the first frame only: they bring a Java application's screen to the front, which then stays.
// The captions the dumps set carry the frame rate measured so far.
class LiveDumps : private DumpObserver {
  public:
    using Clock = FrameRate::Clock;
    // The progress bar of a frame shows its start and then the first kProgressSteps - 1 of kProgressSteps
    // equal steps: repainting it for every chunk cost the window a tenth of the frame rate the link allows,
    // for steps too quick to follow, and each repaint, made between two chunk reads, still holds the link up
    // about 0.1 ms. Its end is not shown: the bar goes back to its start as soon as the frame is decoded,
    // within a millisecond, too soon for a screen to show it. Three steps move it 11 to 22 times a second
    // over a full-speed link.
    static constexpr int kProgressSteps = 3;

    LiveDumps(ScreenDump& dump, DumpObserver& observer, bool javaMode);

    // One dump, as Dump takes it; throws what the dump throws. A completed frame is in dumpBitmap.
    DumpOutcome next(std::unique_ptr<Bitmap>& dumpBitmap);

    int framesCompleted() const { return framesCompleted_; }
    // When the last frame was complete.
    Clock::time_point lastFrameAt() const { return lastFrameAt_; }
    std::optional<double> framesPerSecond() const { return rate_.perSecond(); }
    // The last caption a dump set, without the frame rate: what the caption reads once the live view ends.
    const std::optional<std::string>& plainCaption() const { return caption_; }

  private:
    // Everything goes on to the observer, the caption with the frame rate, the progress in fewer steps.
    void captionChanged(const std::string& caption) override;
    void progressRangeChanged(int chunkCount) override;
    void progressChanged(int position) override;
    void pictureReady(const Bitmap& picture) override { observer_.pictureReady(picture); }

    ScreenDump& dump_;
    DumpObserver& observer_;
    bool javaKeysDue_;
    int framesCompleted_ = 0;
    Clock::time_point lastFrameAt_{};
    FrameRate rate_;
    std::optional<std::string> caption_;
    int progressMax_ = 0;
    int progressStep_ = -1;  // the step last shown
};

}  // namespace snapwick
