#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "capture/Bitmap.h"
#include "export/ByteSink.h"

namespace snapwick {

// The kinds of file a recording can be: an animated PNG (lossless, the default), a GIF (plays wherever
// pictures are posted), an H.264 video in MP4 (for players and editors) and a YUV4MPEG2 stream (raw frames
// for other encoders to read from a pipe).
enum class RecordingFormat { AnimatedPng, Gif, Mp4, Y4m };

// How the frames of a recording are kept.
struct RecordingSettings {
    RecordingFormat format = RecordingFormat::AnimatedPng;
    int scale = 1;  // each phone pixel becomes scale x scale pixels, nearest-neighbour
    // Frames a second of a steady rate: each frame of the file shows the newest phone frame complete at its
    // moment, repeated while the phone is slower. 0: each phone frame, shown until the next was captured.
    int framesPerSecond = 0;
    // Only a frame that differs from the last one kept is kept; the one before is shown until it came.
    bool changesOnly = false;
    // No more frames than these go into the file (0: no limit).
    int mostFrames = 0;
};

inline constexpr int kMostFramesPerSecond = 60;
// The rate of a YUV4MPEG2 stream when none is asked for: the stream knows only steady rates.
inline constexpr int kStreamFramesPerSecond = 30;

// The file name extension of the format, without the dot ("png", "gif", "mp4", "y4m").
std::string_view RecordingExtension(RecordingFormat format);
// The format that a file name extension (without the dot, any case) names: png and apng, gif, mp4 and m4v,
// y4m. Nothing for another.
std::optional<RecordingFormat> RecordingFormatForExtension(std::string_view extension);
// The format's name as the command line takes it: apng, gif, mp4, y4m.
std::string_view RecordingFormatName(RecordingFormat format);
std::optional<RecordingFormat> RecordingFormatNamed(std::string_view name);
// Whether the format can go to standard output or a pipe, which cannot be gone back into.
bool StreamsOut(RecordingFormat format);

// Frames of the phone's display written down as they are captured, with the moment each was complete.
class FrameRecorder {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~FrameRecorder() = default;
    // Why the frame cannot be added (it has no pixels, or another size than the frames before): the
    // recording then ends with the frames it has. Nothing when it can.
    virtual std::optional<std::string> refusal(const Bitmap& frame) const = 0;
    // Throws WriteError or CreateFileError when the frame cannot be written, SnapwickError when the
    // recording's file or folder went away: what the format allows of the frames before is kept.
    virtual void addFrame(const Bitmap& frame, Clock::time_point capturedAt) = 0;
    // Completes the recording, which ended at endedAt. Throws WriteError when the file cannot be completed.
    // An animated PNG, a GIF or a YUV4MPEG2 file dropped without it, or left by a program that ends in any
    // way, holds the frames added so far; an MP4, which is playable only once complete, leaves nothing.
    virtual void finish(Clock::time_point endedAt) = 0;
    // Frames in the file so far. At a steady rate a phone frame goes in once the next one came.
    virtual int frameCount() const = 0;
    // Whether a frame was taken, which finish puts into the file if it is not there yet.
    virtual bool hasFrames() const = 0;
    // Whether the file plays the frames so far at any moment, so that a recording that cannot go on keeps
    // them: not an MP4, which needs its index written last.
    virtual bool playableWhileRecording() const = 0;
    // Where the recording goes, as the user named it.
    virtual const std::string& target() const = 0;
};

// A recording into one file of the settings' format. It takes the target's name with its first frame (an
// MP4: when finished), so that a recording that fails before leaves nothing, and an older file of the same
// name as it was; an existing file that is rewritten in place (SafeFile) is written as the frames come.
// Throws CreateFileError when the file cannot be made, SnapwickError for a target that the format cannot be
// written into (a device or a pipe, for an animated PNG or an MP4).
std::unique_ptr<FrameRecorder> RecordIntoFile(const std::string& path, const RecordingSettings& settings);

// A recording into a stream (standard output), named by name in messages: a GIF or a YUV4MPEG2 stream;
// SnapwickError for a format that cannot stream.
std::unique_ptr<FrameRecorder> RecordIntoStream(ByteSink stream, const std::string& name,
                                                const RecordingSettings& settings);

// Numbered PNG files in a folder, frame-0001.png, frame-0002.png ..., each written whole or not at all. The
// folder is made when it is missing. Throws CreateFileError when it cannot be, SnapwickError when it already
// holds frames of a recording, which the new ones would mix with. The settings' format is not used.
std::unique_ptr<FrameRecorder> RecordFrameFolder(const std::string& folder,
                                                 const RecordingSettings& settings);

// The name of the frame numbered n (from 1) in a frame folder.
std::string FrameFileName(int n);

}  // namespace snapwick
