#include "capture/LiveDumps.h"

#include <cstdint>
#include <cstdio>

namespace snapwick {

void FrameRate::frameCompleted(Clock::time_point at) {
    completions_.push_back(at);
    if (completions_.size() > kFramesMeasured) {
        completions_.pop_front();
    }
}

std::optional<double> FrameRate::perSecond() const {
    if (completions_.size() < 2) {
        return std::nullopt;
    }
    const std::chrono::duration<double> span = completions_.back() - completions_.front();
    if (span.count() <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(completions_.size() - 1) / span.count();
}

std::string CaptionWithFrameRate(const std::string& caption, std::optional<double> framesPerSecond) {
    if (!framesPerSecond) {
        return caption;
    }
    char rate[32];
    std::snprintf(rate, sizeof rate, " - %.1f fps", *framesPerSecond);
    return caption + rate;
}

LiveDumps::LiveDumps(ScreenDump& dump, DumpObserver& observer, bool javaMode)
    : dump_(dump), observer_(observer), javaKeysDue_(javaMode) {}

DumpOutcome LiveDumps::next(std::unique_ptr<Bitmap>& dumpBitmap) {
    const bool javaMode = javaKeysDue_;
    const DumpOutcome outcome = dump_.run(*this, javaMode, dumpBitmap);
    if (outcome == DumpOutcome::Refused) {
        return outcome;
    }
    javaKeysDue_ = false;
    if (outcome == DumpOutcome::Completed) {
        lastFrameAt_ = Clock::now();
        rate_.frameCompleted(lastFrameAt_);
        ++framesCompleted_;
        if (caption_) {
            observer_.captionChanged(CaptionWithFrameRate(*caption_, rate_.perSecond()));
        }
    }
    return outcome;
}

void LiveDumps::progressRangeChanged(int chunkCount) {
    progressMax_ = chunkCount;
    progressStep_ = -1;
    observer_.progressRangeChanged(chunkCount);
}

void LiveDumps::progressChanged(int position) {
    if (position == progressMax_ && position != 0) {
        return;
    }
    const int step =
        progressMax_ > 0 ? static_cast<int>(std::int64_t{position} * kProgressSteps / progressMax_) : 0;
    if (position == 0 || step != progressStep_) {
        progressStep_ = step;
        observer_.progressChanged(position);
    }
}

void LiveDumps::captionChanged(const std::string& caption) {
    caption_ = caption;
    observer_.captionChanged(CaptionWithFrameRate(caption, rate_.perSecond()));
}

}  // namespace snapwick
