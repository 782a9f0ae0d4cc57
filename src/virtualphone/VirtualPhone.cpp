#include "virtualphone/VirtualPhone.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <type_traits>

#include "capture/Frames.h"
#include "phonelink/DevicePath.h"

namespace snapwick {

namespace {

using Rgb = Bitmap::Rgb;

constexpr std::array<Rgb, 8> kBars = {{{192, 192, 192},
                                       {255, 255, 0},
                                       {0, 255, 255},
                                       {0, 255, 0},
                                       {255, 0, 255},
                                       {255, 0, 0},
                                       {0, 0, 255},
                                       {0, 0, 0}}};

Rgb testPixel(int x, int y, int width, int height) {
    const int border = std::max(1, std::min(width, height) / 64);
    const int mark = std::max(2, std::min(width, height) / 8);
    if (x < border || y < border || x >= width - border || y >= height - border) {
        return {255, 255, 255};
    }
    if (x < border + mark && y < border + mark) {
        return {255, 255, 255};
    }
    if (y < height / 2) {
        return kBars[static_cast<std::size_t>(x * 8 / width)];
    }
    const auto level = static_cast<std::uint8_t>(width > 1 ? x * 255 / (width - 1) : 0);
    switch ((y - height / 2) * 4 / std::max(1, height - height / 2)) {
        case 0:
            return {level, level, level};
        case 1:
            return {level, 0, 0};
        case 2:
            return {0, level, 0};
        default:
            return {0, 0, level};
    }
}

// What a 5-6-5 display can hold of a colour.
Rgb quantise565(const Rgb& c) {
    return {widen5(c.red >> 3u), widen6(c.green >> 2u), widen5(c.blue >> 3u)};
}

std::size_t streamBytesPerPixel(std::uint8_t formatCode) {
    return formatCode == kFormatRgb565 ? 2 : 4;
}

// Each row of `values`, `width` pixels of `unit` values each (at most 4), moved one pixel to the left, its
// first pixel to its end. Moved as whole blocks: std::rotate swaps value by value for more than one.
template <typename T>
void shiftRowsOnePixel(std::vector<T>& values, int width, int height, std::size_t unit) {
    static_assert(std::is_trivially_copyable_v<T>);
    const std::size_t row = static_cast<std::size_t>(std::max(width, 0)) * unit;
    std::array<T, 4> first;
    for (int y = 0; y < height && row > 0 && unit <= first.size(); ++y) {
        T* start = values.data() + static_cast<std::size_t>(y) * row;
        std::copy_n(start, unit, first.begin());
        std::memmove(start, start + unit, (row - unit) * sizeof(T));
        std::copy_n(first.begin(), unit, start + row - unit);
    }
}

// Into the stream's own memory, so that an animated display does not take new memory for every dump. Written
// through a pointer: the phone's own work holds up the program that waits for it, and pushing the bytes one
// by one took 0.2 ms a 240 x 320 picture of 24 bits.
void encodeStream(const RgbPicture& picture, std::uint8_t formatCode, std::vector<std::uint8_t>& stream) {
    const bool rgb565 = formatCode == kFormatRgb565;
    stream.resize(picture.pixels.size() * streamBytesPerPixel(formatCode));
    std::uint8_t* out = stream.data();
    for (const Rgb& c : picture.pixels) {
        if (rgb565) {
            const unsigned value = (c.red >> 3u) << 11 | (c.green >> 2u) << 5 | c.blue >> 3u;
            *out++ = static_cast<std::uint8_t>(value >> 8);
            *out++ = static_cast<std::uint8_t>(value);
        } else {
            *out++ = 0xA5;
            *out++ = c.red;
            *out++ = c.green;
            *out++ = c.blue;
        }
    }
}

template <std::size_t N>
bool isFrame(const std::vector<std::uint8_t>& frame, const std::array<std::uint8_t, N>& expected) {
    return frame.size() == N && std::equal(expected.begin(), expected.end(), frame.begin());
}

// An answer of the phone: the PhoNet head (which the program does not look at), then the message.
std::vector<std::uint8_t> phoneReply(std::uint8_t resource, std::initializer_list<std::uint8_t> message) {
    const auto length = static_cast<std::uint16_t>(message.size() + 2);
    std::vector<std::uint8_t> reply = {
        0x1B, 0x10, 0x00, resource, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
        0x0D, 0x00};
    for (const std::uint8_t byte : message) {
        reply.push_back(byte);
    }
    return reply;
}

}  // namespace

RgbPicture MakeTestPicture(int width, int height) {
    RgbPicture picture{width, height, {}};
    picture.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.pixels.push_back(testPixel(x, y, width, height));
        }
    }
    return picture;
}

RgbPicture ShiftedPicture(const RgbPicture& picture, int shift) {
    RgbPicture shifted{picture.width, picture.height, {}};
    if (picture.width == 0) {
        return shifted;
    }
    shift %= picture.width;
    shifted.pixels.reserve(picture.pixels.size());
    for (int y = 0; y < picture.height; ++y) {
        const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width;
        shifted.pixels.insert(shifted.pixels.end(), row + shift, row + picture.width);
        shifted.pixels.insert(shifted.pixels.end(), row, row + shift);
    }
    return shifted;
}

VirtualPhone::VirtualPhone(VirtualPhoneConfig config) : config_(std::move(config)) {
    if (config_.picture) {
        basePicture_ = *config_.picture;
        config_.width = basePicture_.width;
        config_.height = basePicture_.height;
    } else if (static_cast<std::int64_t>(config_.width) * config_.height <= (1 << 26)) {
        basePicture_ = MakeTestPicture(config_.width, config_.height);
    }
    if (config_.formatCode == kFormatRgb565) {
        std::transform(basePicture_.pixels.begin(), basePicture_.pixels.end(), basePicture_.pixels.begin(),
                       quantise565);
    }
    picture_ = basePicture_;
    encodeStream(picture_, config_.formatCode, stream_);
}

RgbPicture VirtualPhone::pictureOfDump(int n) const {
    return config_.animate ? ShiftedPicture(basePicture_, n) : basePicture_;
}

std::string VirtualPhone::devicePath(int unit) {
    return PhoneDevicePath(kDeviceKey, unit == 0 ? kInstanceKey : "VIRTUAL" + std::to_string(unit));
}

PhoneEntry VirtualPhone::entry() const {
    const int unit = config_.unit;
    return PhoneEntry(kDescription + (unit == 0 ? std::string() : " " + std::to_string(unit + 1)),
                      devicePath(unit));
}

Handle VirtualPhone::open(const std::string& path) {
    if (path != devicePath(config_.unit) || open_ || config_.faults.openFails) {
        return INVALID_HANDLE_VALUE;
    }
    open_ = true;
    ++opens_;
    pending_.clear();
    return kHandle;
}

void VirtualPhone::close(Handle handle) {
    if (handle == kHandle && open_) {
        open_ = false;
        pending_.clear();
    }
}

bool VirtualPhone::write(Handle handle, const std::uint8_t* bytes, std::int32_t count,
                         std::int32_t& written) {
    if (handle != kHandle || !open_ || count < 0) {
        return false;
    }
    const std::vector<std::uint8_t> frame(bytes, bytes + count);
    if (framesWritten_.size() < kFramesRecorded) {
        framesWritten_.push_back(frame);
    }
    written = count;
    answer(frame);
    return true;
}

void VirtualPhone::answer(const std::vector<std::uint8_t>& frame) {
    if (isFrame(frame, kExitKeyPress) || isFrame(frame, kExitKeyRelease) || isFrame(frame, kCancelKeyPress) ||
        isFrame(frame, kCancelKeyRelease)) {
        if (config_.faults.keyRepliesFail) {
            pending_.push_back({Reply::Kind::Fail, {}, 0});
        } else {
            pending_.push_back({Reply::Kind::Bytes, phoneReply(0x0C, {0x00, 0x12, 0x00, 0x00}), 0});
        }
    } else if (isFrame(frame, kDisplayInfoRequest)) {
        if (config_.faults.geometryReadFails) {
            pending_.push_back({Reply::Kind::Fail, {}, 0});
        } else {
            pending_.push_back({Reply::Kind::Bytes, geometryReply(), 0});
        }
    } else if (isFrame(frame, kDisplayDumpRequest)) {
        if (config_.animate && dumpsAnswered_ > 0) {
            // One pixel further than the dump before, in place, in the picture and in its stream alike:
            // encoding the whole picture again took the phone 0.1 ms a frame.
            shiftRowsOnePixel(picture_.pixels, picture_.width, picture_.height, 1);
            shiftRowsOnePixel(stream_, picture_.width, picture_.height,
                              streamBytesPerPixel(config_.formatCode));
        }
        ++dumpsAnswered_;
        queueChunks();
    }
}

std::vector<std::uint8_t> VirtualPhone::geometryReply() const {
    std::vector<std::uint8_t> reply = phoneReply(
        0x0E, {0x0F, 0x00, static_cast<std::uint8_t>(config_.width >> 8),
               static_cast<std::uint8_t>(config_.width), static_cast<std::uint8_t>(config_.height >> 8),
               static_cast<std::uint8_t>(config_.height), config_.formatCode, 0x00, 0x00, 0x00});
    if (config_.faults.geometryReplySize) {
        reply.resize(static_cast<std::size_t>(std::max(0, *config_.faults.geometryReplySize)));
    }
    return reply;
}

void VirtualPhone::queueChunks() {
    // As many chunks as the program reads when each carries a whole chunk's bytes: (bytes div those) + 1.
    const auto streamBytes = static_cast<std::int64_t>(stream_.size());
    const auto chunks = static_cast<int>(streamBytes / kChunkPixelBytes + 1) + config_.faults.extraChunks;
    for (int i = 0; i < chunks; ++i) {
        pending_.push_back({Reply::Kind::Chunk, {}, i});
    }
}

bool VirtualPhone::deliverChunk(int index, std::uint8_t* buffer, std::int32_t count, std::int32_t& received) {
    const VirtualPhoneFaults& faults = config_.faults;
    if (faults.failedChunk == index) {
        return false;
    }
    if (faults.emptyChunk == index) {
        received = 0;
        return true;
    }
    if (faults.shortChunk == index) {
        received = std::min<std::int32_t>(10, count);
        std::memset(buffer, 0x1B, static_cast<std::size_t>(received));
        return true;
    }
    const std::size_t perChunk = static_cast<std::size_t>(std::max(0, faults.pixelBytesPerChunk));
    std::array<std::uint8_t, kChunkHeadSize> head = {0x1B, 0x10, 0x00, 0x0E};
    head[8] = static_cast<std::uint8_t>(index >> 8);
    head[9] = static_cast<std::uint8_t>(index);
    const std::size_t total =
        std::min<std::size_t>(kChunkHeadSize + perChunk, static_cast<std::size_t>(count));
    std::memcpy(buffer, head.data(), std::min(total, head.size()));
    if (total > kChunkHeadSize) {
        const std::size_t from = static_cast<std::size_t>(index) * perChunk;
        const std::size_t wanted = total - kChunkHeadSize;
        const std::size_t available = from < stream_.size() ? std::min(wanted, stream_.size() - from) : 0;
        if (available > 0) {
            std::memcpy(buffer + kChunkHeadSize, stream_.data() + from, available);
        }
        // The last chunk is filled up with zero bytes beyond the picture.
        std::memset(buffer + kChunkHeadSize + available, 0, wanted - available);
    }
    received = static_cast<std::int32_t>(total);
    return true;
}

bool VirtualPhone::waitForNoAnswer() {
    using Clock = std::chrono::steady_clock;
    constexpr auto kSlice = std::chrono::milliseconds(30);
    const int session = opens_;
    const auto deadline = Clock::now() + std::chrono::milliseconds(config_.faults.unansweredWaitMs);
    waiting_ = true;
    lastWaitEnd_ = WaitEnd::TimedOut;
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::min<Clock::duration>(kSlice, deadline - Clock::now()));
        if (waitHook_) {
            const WaitHook hook = waitHook_;
            hook();
        }
        if (!open_ || opens_ != session) {
            lastWaitEnd_ = WaitEnd::Closed;
            break;
        }
    }
    waiting_ = false;
    return false;
}

bool VirtualPhone::read(Handle handle, std::uint8_t* buffer, std::int32_t count, std::int32_t& received) {
    received = 0;
    if (handle != kHandle || !open_ || pending_.empty()) {
        return false;
    }
    const Reply reply = std::move(pending_.front());
    pending_.pop_front();
    const bool delivered = deliver(reply, buffer, count, received);
    bytesSent_ += static_cast<std::uint64_t>(std::max(0, received));
    waitForTheLink(received);
    return delivered;
}

void VirtualPhone::waitForTheLink(std::int32_t bytes) {
    if (config_.link == VirtualLink::Unlimited || bytes <= 0) {
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto carrying = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(bytes / kFullSpeedBytesPerSecond));
    // The reply starts when it was asked for, or when the link is done with the one before.
    const Clock::time_point start = std::max(linkFreeAt_, Clock::now() - overslept_);
    linkFreeAt_ = start + carrying;
    // A sleep may end a little early where the system timer is coarse (Windows): the link is never faster.
    while (Clock::now() < linkFreeAt_) {
        std::this_thread::sleep_until(linkFreeAt_);
    }
    overslept_ = std::max(Clock::duration::zero(), Clock::now() - linkFreeAt_);
}

bool VirtualPhone::deliver(const Reply& reply, std::uint8_t* buffer, std::int32_t count,
                           std::int32_t& received) {
    switch (reply.kind) {
        case Reply::Kind::Fail:
            return false;
        case Reply::Kind::Chunk:
            if (config_.faults.unansweredChunk == reply.chunkIndex) {
                return waitForNoAnswer();
            }
            return deliverChunk(reply.chunkIndex, buffer, count, received);
        case Reply::Kind::Bytes:
            break;
    }
    received =
        static_cast<std::int32_t>(std::min<std::size_t>(reply.bytes.size(), static_cast<std::size_t>(count)));
    std::memcpy(buffer, reply.bytes.data(), static_cast<std::size_t>(received));
    return true;
}

VirtualPhone& AddVirtualPhone(PhoneSystem& system, VirtualPhoneConfig config) {
    auto phone = std::make_unique<VirtualPhone>(std::move(config));
    VirtualPhone& added = *phone;
    PhoneEntry entry = phone->entry();
    system.addDevice(std::move(phone), std::move(entry));
    return added;
}

}  // namespace snapwick
