#include "export/Recording.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/Errors.h"
#include "export/ApngWriter.h"
#include "export/PictureFile.h"
#include "export/PngWriter.h"
#include "export/SafeFile.h"

namespace snapwick {

namespace {

class AnimatedPngRecorder : public FrameRecorder {
  public:
    explicit AnimatedPngRecorder(const std::string& path)
        : path_(path),
          file_(path),
          writer_({file_.sink(), [this](std::uint64_t offset, std::span<const std::uint8_t> bytes) {
                       file_.rewrite(offset, bytes);
                   }}) {
        if (!file_.rewritable()) {
            throw SnapwickError("Cannot record into \"" + path +
                                "\": an animated PNG needs a file that can be gone back into, not a device "
                                "or a pipe");
        }
    }

    std::optional<std::string> refusal(const Bitmap& frame) const override { return writer_.refusal(frame); }
    void addFrame(const Bitmap& frame, Clock::time_point capturedAt) override {
        writer_.addFrame(frame, capturedAt);
    }
    void finish() override {
        writer_.finish();
        file_.commit();
    }
    int frameCount() const override { return writer_.frameCount(); }
    const std::string& target() const override { return path_; }

  private:
    std::string path_;
    SafeFile file_;
    ApngWriter writer_;
};

class FrameFolderRecorder : public FrameRecorder {
  public:
    explicit FrameFolderRecorder(const std::string& folder) : folder_(folder) {
        std::error_code error;
        std::filesystem::create_directories(folder_, error);
        if (error) {
            ThrowCreateError(folder_, error.value());
        }
    }

    // Each frame is a picture file of its own: any size will do, but some pixels.
    std::optional<std::string> refusal(const Bitmap& frame) const override {
        if (frame.empty()) {
            return "A picture of " + std::to_string(frame.width()) + " x " + std::to_string(frame.height()) +
                   " pixels cannot be recorded";
        }
        return std::nullopt;
    }
    void addFrame(const Bitmap& frame, Clock::time_point) override {
        WritePictureFile(frame, (std::filesystem::path(folder_) / FrameFileName(frames_ + 1)).string(),
                         SavedKind::Png);
        ++frames_;
    }
    // Every frame is complete the moment it is written.
    void finish() override {}
    int frameCount() const override { return frames_; }
    const std::string& target() const override { return folder_; }

  private:
    std::string folder_;
    int frames_ = 0;
};

}  // namespace

std::unique_ptr<FrameRecorder> RecordAnimatedPng(const std::string& path) {
    return std::make_unique<AnimatedPngRecorder>(path);
}

std::unique_ptr<FrameRecorder> RecordFrameFolder(const std::string& folder) {
    return std::make_unique<FrameFolderRecorder>(folder);
}

std::string FrameFileName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", n);
    return name;
}

}  // namespace snapwick
