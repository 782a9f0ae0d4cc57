#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/Bitmap.h"
#include "capture/Frames.h"
#include "phonelink/DeviceChannel.h"

namespace snapwick {

// What a dump gives whoever runs it, in this order: the caption, the progress of its chunk reads, and the
// picture. Each is there to take or to leave: the base class leaves them all.
class DumpObserver {
  public:
    virtual ~DumpObserver() = default;
    // The picture's caption, once the phone has said its display size: "Bitmap - 240 x 320".
    virtual void captionChanged(const std::string& /*caption*/) {}
    // The chunk reads begin: the progress runs from 0 to chunkCount.
    virtual void progressRangeChanged(int /*chunkCount*/) {}
    // The chunks read so far; back to 0 when the reads end, or stop.
    virtual void progressChanged(int /*position*/) {}
    // The new picture is whole: there is now a picture to show and to save.
    virtual void pictureReady(const Bitmap& /*picture*/) {}
};

// Why a dump that ended NoGeometry brought no picture, as the user is told.
inline constexpr const char* kNoGeometryMessage = "The phone did not answer the request for its display size";

enum class DumpOutcome {
    Completed,   // the picture is decoded and shown
    NoGeometry,  // the display information read failed: nothing changed
    Refused,     // a dump was already running: it goes on untouched
    Stopped,     // stop() was asked for: the dump ended after the read in progress, showing nothing
};

// The picture's byte count (width x height x bytes per pixel) div kChunkPixelBytes. The dump reads one chunk
// more than this, so that the bytes of a last, partly filled chunk arrive too.
std::int32_t ChunkCount(const DisplayGeometry& geometry);

// Decodes a picture stream into the bitmap, which must already have the geometry's size; throws ReadError
// at the first missing pixel, leaving the pixels before it decoded.
void DecodePicture(const std::vector<std::uint8_t>& stream, std::uint8_t formatCode, Bitmap& bitmap);

// One picture of the phone's display, from the first request to the decoded bitmap on screen.
class ScreenDump {
  public:
    explicit ScreenDump(DeviceChannel& channel) : channel_(channel) {}

    // dumpBitmap is created empty when missing and takes the new picture only when the dump completes.
    // Throws WriteError for a chunk shorter than its head, ReadError when a chunk read failed or the chunks
    // fall short of the picture, PhoneReplyError for a reply it cannot work with.
    DumpOutcome run(DumpObserver& observer, bool javaMode, std::unique_ptr<Bitmap>& dumpBitmap);
    bool running() const { return running_; }

    // Seam for whatever ends a dump early (Esc in the window, Ctrl+C in snapwick-cli, a live view that is
    // switched off), called from the pump. The running dump ends after the read in progress and returns
    // Stopped, with no error: the caption keeps the size it was set to, the progress bar goes back to 0
    // once the chunk reads have begun, and the dump's picture, the picture shown and Save Dump stay as they
    // were. The next dump first reads away the chunks the stopped one left. Does nothing when no dump runs.
    void stop() {
        if (running_) {
            stopRequested_ = true;
        }
    }

  private:
    // The pixel bytes of every chunk in the order read, and whether a chunk read failed and left a gap.
    struct PictureStream {
        std::vector<std::uint8_t> bytes;
        int chunksLost = 0;  // reads that failed
    };

    DumpOutcome takeDump(DumpObserver& observer, bool javaMode, std::unique_ptr<Bitmap>& dumpBitmap);
    void sendJavaPreamble();
    void sendKey(const KeyFrame& frame);
    // One read of 65535 bytes, after which a stop asked for meanwhile ends the dump.
    bool readReply();
    // Makes every counted read, also after one fails, so that the phone's stream is drained. The stream is
    // the dump's own, kept for the next.
    const PictureStream& readChunks(DumpObserver& observer, std::int32_t chunkCount);
    void readAwayUnreadChunks();

    DeviceChannel& channel_;
    bool running_ = false;
    bool stopRequested_ = false;
    std::int32_t unreadChunks_ = 0;  // the counted reads a stopped dump did not make
    // The last dump's stream and the picture before the last one: a live view takes the next frame into
    // their memory, which has the size already, instead of laying out and clearing new memory every frame.
    PictureStream stream_;
    Bitmap spareBitmap_;
};

}  // namespace snapwick
