#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/Bitmap.h"
#include "phonelink/DeviceDriver.h"
#include "phonelink/MemoryRegistry.h"
#include "phonelink/PhoneSystem.h"

namespace snapwick {

// A picture as red, green and blue at 8 bits, row 0 at the top.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<Bitmap::Rgb> pixels;

    const Bitmap::Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Grey and colour bars over the upper half, grey, red, green and blue gradients below them, a white border
// and a white mark in the top-left corner: a flip, a mirror or a swapped channel shows at a glance.
RgbPicture MakeTestPicture(int width, int height);

// Faults the virtual phone can be told to make. Chunk indices count the reads after DisplayDumpRequest from
// 0.
struct VirtualPhoneFaults {
    bool geometryReadFails = false;
    std::optional<int> geometryReplySize;  // a reply cut to this many bytes
    std::optional<int> failedChunk;        // this chunk's read fails
    std::optional<int> emptyChunk;         // this chunk's read returns 0 bytes
    std::optional<int> shortChunk;         // this chunk's read returns 10 bytes, less than a head
    int pixelBytesPerChunk = 500;          // chunks of another size (0: the head alone)
    bool keyRepliesFail = false;           // the reads after key frames fail
    int extraChunks = 0;                   // more (positive) or fewer (negative) chunks than asked for
    bool openFails = false;                // the device cannot be opened
    // This chunk's read gets no answer: like a driver waiting for a phone that says nothing, it runs the wait
    // hook every 30 ms until the device is closed or unansweredWaitMs have passed, then fails.
    std::optional<int> unansweredChunk;
    int unansweredWaitMs = 5000;
};

struct VirtualPhoneConfig {
    int width = 128;
    int height = 160;
    std::uint8_t formatCode = 13;
    std::optional<RgbPicture> picture;  // the test picture when not given; scaled to no size
    VirtualPhoneFaults faults;
};

// A phone and its driver in process. It answers as the phone maker's driver and a Series 40 phone do: one
// reply per key frame, the geometry reply for DisplayInfoRequest, and after DisplayDumpRequest chunks of a
// 16-byte head and 500 pixel bytes, top row first. A read with nothing to deliver fails at once instead of
// blocking, unless the unansweredChunk fault makes it wait. Every frame written is recorded.
class VirtualPhone : public DeviceDriver {
  public:
    static constexpr const char* kDeviceKey = "VID_0421&PID_FFFF&IF_OTH";
    static constexpr const char* kInstanceKey = "VIRTUAL0";
    static constexpr const char* kDescription = "Snapwick virtual phone";

    explicit VirtualPhone(VirtualPhoneConfig config = {});

    // The device path under which the enumeration finds it.
    static std::string devicePath();
    // Adds the phone's device entry under the NMWCD enumerator.
    static void registerIn(MemoryRegistry& registry);

    const VirtualPhoneConfig& config() const { return config_; }
    VirtualPhoneFaults& faults() { return config_.faults; }
    // The picture as the phone holds it (5-6-5 precision in format 13).
    const RgbPicture& picture() const { return picture_; }
    const std::vector<std::vector<std::uint8_t>>& framesWritten() const { return framesWritten_; }
    bool isOpen() const { return open_; }

    // How the last wait for an unanswered chunk ended.
    enum class WaitEnd { None, TimedOut, Closed };
    bool waiting() const { return waiting_; }
    WaitEnd lastWaitEnd() const { return lastWaitEnd_; }

    void setWaitHook(const WaitHook& hook) override { waitHook_ = hook; }
    Handle open(const std::string& path) override;
    bool write(Handle handle, const std::uint8_t* bytes, std::int32_t count, std::int32_t& written) override;
    bool read(Handle handle, std::uint8_t* buffer, std::int32_t count, std::int32_t& received) override;
    void close(Handle handle) override;

  private:
    struct Reply {
        enum class Kind { Bytes, Chunk, Fail } kind = Kind::Bytes;
        std::vector<std::uint8_t> bytes;
        int chunkIndex = 0;
    };

    void answer(const std::vector<std::uint8_t>& frame);
    void queueChunks();
    std::vector<std::uint8_t> geometryReply() const;
    bool deliverChunk(int index, std::uint8_t* buffer, std::int32_t count, std::int32_t& received);
    bool waitForNoAnswer();

    VirtualPhoneConfig config_;
    RgbPicture picture_;
    std::vector<std::uint8_t> stream_;  // the display contents in the phone's pixel format
    std::deque<Reply> pending_;
    std::vector<std::vector<std::uint8_t>> framesWritten_;
    bool open_ = false;
    int opens_ = 0;  // tells a wait that the device was closed and opened again meanwhile
    WaitHook waitHook_;
    bool waiting_ = false;
    WaitEnd lastWaitEnd_ = WaitEnd::None;
    static constexpr Handle kHandle = 0x7E57;
};

// Adds a virtual phone to the system's device list; the system keeps it.
VirtualPhone& AddVirtualPhone(PhoneSystem& system, VirtualPhoneConfig config);

}  // namespace snapwick
