#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "capture/Bitmap.h"

namespace snapwick {

// Frames of the phone's display written down as they are captured, with the moment each was complete.
class FrameRecorder {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~FrameRecorder() = default;
    // Why the frame cannot be added (it has no pixels, or another size than the frames before): the
    // recording then ends with the frames it has. Nothing when it can.
    virtual std::optional<std::string> refusal(const Bitmap& frame) const = 0;
    // Throws WriteError or CreateFileError when the frame cannot be written, SnapwickError when the
    // recording's file or folder went away: the frames before it are kept.
    virtual void addFrame(const Bitmap& frame, Clock::time_point capturedAt) = 0;
    // Completes the recording. A recorder dropped without it, or a program that ends in any way, leaves the
    // frames added so far as a complete recording, and nothing when there were none.
    virtual void finish() = 0;
    virtual int frameCount() const = 0;
    // Where the recording goes, as the user named it.
    virtual const std::string& target() const = 0;
};

// One animated PNG file, complete after every frame. It takes the target's name with its first frame, so that
// a recording that fails before it leaves nothing, and an older file of the same name as it was; an existing
// file that is rewritten in place (SafeFile) is written as the frames come too. Throws CreateFileError when
// the file cannot be made, SnapwickError for a target that cannot be gone back into (a device or a pipe).
std::unique_ptr<FrameRecorder> RecordAnimatedPng(const std::string& path);

// Numbered PNG files in a folder, frame-0001.png, frame-0002.png ..., each written whole or not at all. The
// folder is made when it is missing. Throws CreateFileError when it cannot be, SnapwickError when it already
// holds frames of a recording, which the new ones would mix with.
std::unique_ptr<FrameRecorder> RecordFrameFolder(const std::string& folder);

// The name of the frame numbered n (from 1) in a frame folder.
std::string FrameFileName(int n);

}  // namespace snapwick
