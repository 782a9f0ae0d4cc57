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
          writer_({[this](std::uint64_t offset, std::span<const std::uint8_t> bytes) {
                       file_.writeAt(offset, bytes);
                   },
                   [this](std::uint64_t size) { file_.cutTo(size); }}) {
        if (!file_.rewritable()) {
            throw SnapwickError("Cannot record into \"" + path +
                                "\": an animated PNG needs a file that can be gone back into, not a device "
                                "or a pipe");
        }
    }

    std::optional<std::string> refusal(const Bitmap& frame) const override { return writer_.refusal(frame); }
    void addFrame(const Bitmap& frame, Clock::time_point capturedAt) override {
        writer_.addFrame(frame, capturedAt);
        if (writer_.frameCount() == 1) {
            // From its first frame on the recording is the user's file, complete after every frame.
            file_.publish();
        } else if (!file_.stillNamed()) {
            throw SnapwickError("The recording's file \"" + path_ + "\" was deleted, or its folder");
        }
    }
    void finish() override { file_.commit(); }
    int frameCount() const override { return writer_.frameCount(); }
    const std::string& target() const override { return path_; }

  private:
    std::string path_;
    SafeFile file_;
    ApngWriter writer_;
};

// Whether the folder holds a frame of a recording, which the frames of another would mix with.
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

class FrameFolderRecorder : public FrameRecorder {
  public:
    explicit FrameFolderRecorder(const std::string& folder) : folder_(folder) {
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
