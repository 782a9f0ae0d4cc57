#include "export/Recording.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/Ascii.h"
#include "common/Errors.h"
#include "export/AnimationEncoder.h"
#include "export/ApngWriter.h"
#include "export/FrameRefusal.h"
#include "export/GifWriter.h"
#include "export/Mp4Writer.h"
#include "export/PictureFile.h"
#include "export/SafeFile.h"
#include "export/Y4mWriter.h"

namespace snapwick {

namespace {

struct FormatNames {
    RecordingFormat format;
    std::string_view name;
    std::string_view extension;
    std::string_view otherExtension;  // also taken for the format
};

constexpr FormatNames kFormats[] = {
    {RecordingFormat::AnimatedPng, "apng", "png", "apng"},
    {RecordingFormat::Gif, "gif", "gif", "gif"},
    {RecordingFormat::Mp4, "mp4", "mp4", "m4v"},
    {RecordingFormat::Y4m, "y4m", "y4m", "y4m"},
};

const FormatNames& namesOf(RecordingFormat format) {
    for (const FormatNames& names : kFormats) {
        if (names.format == format) {
            return names;
        }
    }
    return kFormats[0];
}

// Frames picked and timed as the settings say, then handed to the encoder, into a file or a stream that the
// recorder owns. A recording that is playable after every frame takes the target's name with its first
// frame, and ends at once when that name is gone; an MP4 takes it when finished.
class EncodingRecorder : public FrameRecorder {
  public:
    EncodingRecorder(std::string target, const RecordingSettings& settings)
        : target_(std::move(target)), settings_(settings) {}

    // The output, which the encoder writes into: set before the encoder, which may hold on to it.
    void setFile(std::unique_ptr<SafeFile> file, bool namedFromFirstFrame) {
        file_ = std::move(file);
        namedFromFirstFrame_ = namedFromFirstFrame;
    }
    SafeFile& file() { return *file_; }
    void setEncoder(std::unique_ptr<AnimationEncoder> encoder) { encoder_ = std::move(encoder); }

    std::optional<std::string> refusal(const Bitmap& frame) const override {
        return encoder_->refusal(frame);
    }

    void addFrame(const Bitmap& frame, Clock::time_point capturedAt) override {
        if (settings_.changesOnly && last_ && *last_ == frame) {
            return;
        }
        if (const std::optional<std::string> refused = refusal(frame)) {
            throw SnapwickError(*refused);
        }
        try {
            steady() ? holdForTheTicks(frame, capturedAt) : encodeAsCaptured(frame, capturedAt);
            checkName();
        } catch (const SnapwickError&) {
            // The file keeps what it has; nothing more goes in, not even at the finish.
            failed_ = true;
            throw;
        }
    }

    void finish(Clock::time_point endedAt) override {
        std::optional<FrameTime> end;
        if (steady() && hasHeldFrame()) {
            showLastUntil(std::max(ticksBefore(endedAt), shownTicks_ + (lastShown_ ? 0 : 1)));
            end = FrameTime{shownTicks_, settings_.framesPerSecond};
        } else if (settings_.changesOnly && started_ && !failed_) {
            end = millisecondsAt(endedAt);
        }
        encoder_->finish(end);
        if (file_) {
            file_->commit();
        }
    }

    int frameCount() const override { return encoder_->frameCount(); }
    bool hasFrames() const override { return encoder_->frameCount() > 0 || (steady() && hasHeldFrame()); }
    bool playableWhileRecording() const override { return !file_ || namedFromFirstFrame_; }
    const std::string& target() const override { return target_; }

  private:
    bool steady() const { return settings_.framesPerSecond > 0; }
    // At a steady rate: a frame that the ticks to come, or the finish, will show.
    bool hasHeldFrame() const { return last_.has_value() && !failed_; }

    // The frame before is what every tick until this one came showed; this one waits for its ticks.
    void holdForTheTicks(const Bitmap& frame, Clock::time_point capturedAt) {
        if (!started_) {
            started_ = capturedAt;
        } else {
            showLastUntil(ticksBefore(capturedAt));
        }
        last_ = frame;
        lastShown_ = false;
    }
    // Each frame shown from its capture until the next one's; the first frame's time starts the clock.
    void encodeAsCaptured(const Bitmap& frame, Clock::time_point capturedAt) {
        if (!full()) {
            encoder_->addFrame(frame, started_ ? millisecondsAt(capturedAt) : FrameTime{0, 1000});
        }
        started_ = started_.value_or(capturedAt);
        if (settings_.changesOnly) {
            last_ = frame;
        }
    }
    bool full() const { return settings_.mostFrames > 0 && encoder_->frameCount() >= settings_.mostFrames; }

    FrameTime millisecondsAt(Clock::time_point at) const {
        return {std::chrono::round<std::chrono::milliseconds>(at - *started_).count(), 1000};
    }
    // The ticks of the steady rate that come before the moment, the first being at the first frame.
    std::int64_t ticksBefore(Clock::time_point at) const {
        const std::int64_t elapsed = std::chrono::nanoseconds(at - *started_).count();
        constexpr std::int64_t kSecond = 1'000'000'000;
        return elapsed <= 0 ? 0 : (elapsed * settings_.framesPerSecond + kSecond - 1) / kSecond;
    }
    // The last frame for every tick up to the given one.
    void showLastUntil(std::int64_t ticks) {
        for (; shownTicks_ < ticks && !full(); ++shownTicks_) {
            encoder_->addFrame(*last_, {shownTicks_, settings_.framesPerSecond});
            lastShown_ = true;
        }
    }
    // From its first frame on a file that plays is the user's; after that it must keep that name.
    void checkName() {
        if (!file_ || !namedFromFirstFrame_ || encoder_->frameCount() == 0) {
            return;
        }
        if (!published_) {
            file_->publish();
            published_ = true;
        } else if (!file_->stillNamed()) {
            throw SnapwickError("The recording's file \"" + target_ + "\" was deleted, or its folder");
        }
    }

    std::string target_;
    RecordingSettings settings_;
    std::unique_ptr<SafeFile> file_;
    bool namedFromFirstFrame_ = true;
    bool published_ = false;
    std::unique_ptr<AnimationEncoder> encoder_;
    std::optional<Clock::time_point> started_;
    bool failed_ = false;  // a frame could not be written
    // The last frame kept: what a steady rate shows until a newer one comes, what a change is seen against.
    std::optional<Bitmap> last_;
    bool lastShown_ = false;  // whether a tick of the steady rate showed it yet
    std::int64_t shownTicks_ = 0;
};

// The settings with the rate a YUV4MPEG2 stream takes when none was asked for: it knows only steady rates.
RecordingSettings withStreamRate(RecordingSettings settings) {
    if (settings.format == RecordingFormat::Y4m && settings.framesPerSecond == 0) {
        settings.framesPerSecond = kStreamFramesPerSecond;
    }
    return settings;
}

AnimationFile animationFileOf(SafeFile& file) {
    return {
        [&file](std::uint64_t offset, std::span<const std::uint8_t> bytes) { file.writeAt(offset, bytes); },
        [&file](std::uint64_t size) { file.cutTo(size); }};
}

// The file as a stream that takes each piece whole or cuts it off again, so that a stream of frames that
// meets a full disk ends after its last whole frame.
ByteSink wholePiecesInto(SafeFile& file) {
    return [&file, end = std::uint64_t{0}](std::span<const std::uint8_t> piece) mutable {
        try {
            file.writeAt(end, piece);
        } catch (const SnapwickError&) {
            try {
                file.cutTo(end);
            } catch (const SnapwickError&) {
                // What could not be cut off stays; the write's error is what is reported.
            }
            throw;
        }
        end += piece.size();
    };
}

// Whether the frames folder holds a frame of a recording, which the frames of another would mix with.
std::optional<std::string> frameIn(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        int number = 0;
        if (std::sscanf(name.c_str(), "frame-%d", &number) == 1 && name == FrameFileName(number)) {
            return name;
        }
    }
    return std::nullopt;
}

// Each frame a PNG file of its own, numbered, which any size will do for as long as it has pixels.
class FrameFolderEncoder : public AnimationEncoder {
  public:
    FrameFolderEncoder(std::string folder, int scale) : folder_(std::move(folder)), scale_(scale) {
        if (const std::optional<std::string> stale = frameIn(folder_)) {
            throw SnapwickError("The folder \"" + folder_ + "\" already holds frames of a recording (" +
                                *stale + "); record into an empty or new folder, or remove them first");
        }
        std::error_code error;
        std::filesystem::create_directories(folder_, error);
        if (error) {
            ThrowCreateError(folder_, error.value());
        }
    }

    std::optional<std::string> refusal(const Bitmap& frame) const override {
        return RecordingFrameRefusal(frame, false, 0, 0);
    }
    void addFrame(const Bitmap& frame, FrameTime) override {
        WritePictureFile(frame, scale_,
                         (std::filesystem::path(folder_) / FrameFileName(frames_ + 1)).string(),
                         SavedKind::Png);
        ++frames_;
    }
    // Every frame is complete the moment it is written.
    void finish(std::optional<FrameTime>) override {}
    int frameCount() const override { return frames_; }

  private:
    std::string folder_;
    int scale_;
    int frames_ = 0;
};

std::string cannotGoBackInto(const std::string& path, std::string_view what) {
    return "Cannot record into \"" + path + "\": " + std::string(what) +
           " needs a file that can be gone back into, not a device or a pipe";
}

}  // namespace

std::string_view RecordingExtension(RecordingFormat format) {
    return namesOf(format).extension;
}

std::optional<RecordingFormat> RecordingFormatForExtension(std::string_view extension) {
    const std::string upper = UpperAscii(extension);
    for (const FormatNames& names : kFormats) {
        if (upper == UpperAscii(names.extension) || upper == UpperAscii(names.otherExtension)) {
            return names.format;
        }
    }
    return std::nullopt;
}

std::string_view RecordingFormatName(RecordingFormat format) {
    return namesOf(format).name;
}

std::optional<RecordingFormat> RecordingFormatNamed(std::string_view name) {
    for (const FormatNames& names : kFormats) {
        if (name == names.name) {
            return names.format;
        }
    }
    return std::nullopt;
}

bool StreamsOut(RecordingFormat format) {
    return format == RecordingFormat::Gif || format == RecordingFormat::Y4m;
}

std::unique_ptr<FrameRecorder> RecordIntoFile(const std::string& path, const RecordingSettings& asked) {
    const RecordingSettings settings = withStreamRate(asked);
    auto recorder = std::make_unique<EncodingRecorder>(path, settings);
    auto file = std::make_unique<SafeFile>(path);
    const bool rewritable = file->rewritable();
    switch (settings.format) {
        case RecordingFormat::AnimatedPng:
            if (!rewritable) {
                throw SnapwickError(cannotGoBackInto(path, "an animated PNG"));
            }
            recorder->setFile(std::move(file), true);
            recorder->setEncoder(
                std::make_unique<ApngWriter>(animationFileOf(recorder->file()), settings.scale));
            break;
        case RecordingFormat::Gif: {
            // A GIF into a pipe holds each frame back until its delay is known.
            recorder->setFile(std::move(file), true);
            SafeFile& output = recorder->file();
            recorder->setEncoder(rewritable
                                     ? std::make_unique<GifWriter>(animationFileOf(output), settings.scale)
                                     : std::make_unique<GifWriter>(output.sink(), settings.scale));
            break;
        }
        case RecordingFormat::Mp4: {
            if (!rewritable) {
                throw SnapwickError(cannotGoBackInto(path, "an MP4 video"));
            }
            // A video plays only once its index is written, at the end: it takes the name then.
            recorder->setFile(std::move(file), false);
            SafeFile& output = recorder->file();
            recorder->setEncoder(std::make_unique<Mp4Writer>(
                VideoFile{animationFileOf(output),
                          [&output](std::uint64_t offset, std::span<std::uint8_t> into) {
                              return output.readAt(offset, into);
                          }},
                settings.scale));
            break;
        }
        case RecordingFormat::Y4m:
            recorder->setFile(std::move(file), true);
            recorder->setEncoder(std::make_unique<Y4mWriter>(
                rewritable ? wholePiecesInto(recorder->file()) : recorder->file().sink(), settings.scale,
                settings.framesPerSecond));
            break;
    }
    return recorder;
}

std::unique_ptr<FrameRecorder> RecordIntoStream(ByteSink stream, const std::string& name,
                                                const RecordingSettings& asked) {
    const RecordingSettings settings = withStreamRate(asked);
    auto recorder = std::make_unique<EncodingRecorder>(name, settings);
    switch (settings.format) {
        case RecordingFormat::Gif:
            recorder->setEncoder(std::make_unique<GifWriter>(std::move(stream), settings.scale));
            break;
        case RecordingFormat::Y4m:
            recorder->setEncoder(
                std::make_unique<Y4mWriter>(std::move(stream), settings.scale, settings.framesPerSecond));
            break;
        case RecordingFormat::AnimatedPng:
        case RecordingFormat::Mp4:
            throw SnapwickError("Cannot record " + std::string(RecordingFormatName(settings.format)) +
                                " into " + name + ": it needs a file that can be gone back into");
    }
    return recorder;
}

std::unique_ptr<FrameRecorder> RecordFrameFolder(const std::string& folder,
                                                 const RecordingSettings& settings) {
    auto recorder = std::make_unique<EncodingRecorder>(folder, settings);
    recorder->setEncoder(std::make_unique<FrameFolderEncoder>(folder, settings.scale));
    return recorder;
}

std::string FrameFileName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", n);
    return name;
}

}  // namespace snapwick
