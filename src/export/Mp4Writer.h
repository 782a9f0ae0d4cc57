#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "capture/Bitmap.h"
#include "export/AnimationEncoder.h"

namespace snapwick {

// Where a video goes: a file written as an animation's is, which can also be read back, as the writer
// moves its index to the front at the end. readAt puts the bytes from offset into `into` and says how many
// it put there: fewer only at the end of the file. It throws WriteError or ReadError when it cannot read.
struct VideoFile {
    AnimationFile file;
    std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> into)> readAt;
};

// An H.264 video in an MP4 file, encoded with x264 as the frames come.
//
// Nothing in the file is playable before finish: only then is the index (the moov box) written, which
// tells players where the frames are; it goes in front of the frames (the muxer's faststart), so that a
// player can start before it has the whole file, which means the frames are moved back by its size, read
// through readAt. Until finish the file is only good for discarding.
//
// The pictures are Y'CbCr 4:2:0 (yuv420p), BT.601 in limited range and tagged so, which every browser,
// player and editor takes. 4:2:0 keeps one colour sample for every 2 × 2 pixels: each phone pixel becomes
// a scale × scale block, its brightness exactly so, its colour from the 2 × 2 squares of the enlarged
// picture, so that at even scales every phone pixel keeps its own colour; at odd ones the squares on block
// edges mix neighbours. 4:2:0 also wants an even width and height: an odd enlarged size gets its last column
// or row repeated once, which keeps edges as they are and leaves the picture one pixel larger.
//
// x264 runs on one thread, so that the same frames make the same file and each recording costs one core,
// with settings measured to keep one-pixel colour edges sharp while a 240 x 320 phone at scale 2 takes a
// few milliseconds a frame (see Mp4Writer.cpp). Frame times are kept exactly: the video's time base is the
// frames' ticks and every frame lasts until the next one's time; none is dropped or repeated.
class Mp4Writer : public AnimationEncoder {
  public:
    // std::invalid_argument for a scale outside 1 to 8.
    Mp4Writer(VideoFile file, int scale);
    // Lets go of the encoder without completing the file; never throws.
    ~Mp4Writer() override;
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    std::optional<std::string> refusal(const Bitmap& frame) const override;
    // Besides the refusal: WriteError when the file cannot be written, with its cause, and SnapwickError
    // when the encoder fails, with FFmpeg's reason. After either the video is lost: every later call throws
    // the same error again. A frame whose time is not after the one before is shown one tick after it.
    void addFrame(const Bitmap& frame, FrameTime shownFrom) override;
    // Encodes the frames x264 still holds and writes the index. A recording without frames leaves the file
    // empty. Throws as addFrame does; std::logic_error for a frame added after it.
    void finish(std::optional<FrameTime> end) override;
    int frameCount() const override { return frameCount_; }

  private:
    class Video;

    VideoFile file_;
    int scale_;
    int frameCount_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool finished_ = false;
    std::unique_ptr<Video> video_;  // from the first frame until finish or a failure
    std::exception_ptr failure_;    // what ended the video early
};

}  // namespace snapwick
