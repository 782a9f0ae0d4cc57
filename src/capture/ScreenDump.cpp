#include "capture/ScreenDump.h"

#include <cstring>
#include <limits>

#include "common/Errors.h"
#include "common/Simd.h"

namespace snapwick {

namespace {

constexpr int kJavaKeyPauseMs = 150;

// Marks the dump running with no stop asked for, and clears both however the dump ends.
class RunningGuard {
  public:
    RunningGuard(bool& running, bool& stopRequested) : running_(running), stopRequested_(stopRequested) {
        running_ = true;
        stopRequested_ = false;
    }
    ~RunningGuard() {
        running_ = false;
        stopRequested_ = false;
    }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

  private:
    bool& running_;
    bool& stopRequested_;
};

// Ends a dump that was asked to stop; never leaves the dump, so it never reaches an error box.
struct DumpStopped {};

std::int64_t pictureBytes(const DisplayGeometry& geometry, int bytesPerPixel) {
    return std::int64_t{geometry.width} * geometry.height * bytesPerPixel;
}

// 0 for a pixel format without a decoder.
std::int64_t pictureBytes(const DisplayGeometry& geometry) {
    return pictureBytes(geometry, BytesPerPixel(geometry.formatCode).value_or(0));
}

// The checks that keep a dump from reading chunks it could never decode.
void checkDecodable(const DisplayGeometry& geometry) {
    const auto bytesPerPixel = BytesPerPixel(geometry.formatCode);
    if (!bytesPerPixel) {
        throw PhoneReplyError("The phone reported pixel format " + std::to_string(geometry.formatCode) +
                              ", which Snapwick cannot decode");
    }
    if (pictureBytes(geometry, *bytesPerPixel) > std::numeric_limits<std::int32_t>::max()) {
        throw PhoneReplyError("The phone reported a display of " + std::to_string(geometry.width) + " x " +
                              std::to_string(geometry.height) + " pixels, too large to capture");
    }
}

// One pixel of code 12 (ignored, red, green, blue) to blue, green, red.
inline void storeRgb32(const std::uint8_t* in, std::uint8_t* out) {
    out[0] = in[3];
    out[1] = in[2];
    out[2] = in[1];
}

void decodeRgb32Scalar(const std::uint8_t* in, std::uint8_t* out, int pixels) {
    for (int x = 0; x < pixels; ++x, in += 4, out += 3) {
        storeRgb32(in, out);
    }
}

#ifdef SNAPWICK_X86_SIMD
// Four pixels per shuffle. Each 16-byte store writes 4 bytes past the 12 it means to; the loop stops while at
// least 4 more pixels follow in the row, so those bytes are rewritten by the next store or the scalar tail.
__attribute__((target("ssse3"))) void decodeRgb32Ssse3(const std::uint8_t* in, std::uint8_t* out,
                                                       int pixels) {
    const __m128i order = _mm_setr_epi8(3, 2, 1, 7, 6, 5, 11, 10, 9, 15, 14, 13, -1, -1, -1, -1);
    int x = 0;
    for (; x + 12 <= pixels; x += 8, in += 32, out += 24) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(first, order));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm_shuffle_epi8(second, order));
    }
    decodeRgb32Scalar(in, out, pixels - x);
}

void decodeRgb32(const std::uint8_t* in, std::uint8_t* out, int pixels) {
    static const bool hasSsse3 = __builtin_cpu_supports("ssse3");
    (hasSsse3 ? decodeRgb32Ssse3 : decodeRgb32Scalar)(in, out, pixels);
}
#else
void decodeRgb32(const std::uint8_t* in, std::uint8_t* out, int pixels) {
    decodeRgb32Scalar(in, out, pixels);
}
#endif

// Code 13 words come high byte first; the bitmap keeps them little-endian.
void decodeRgb565Scalar(const std::uint8_t* in, std::uint8_t* out, int pixels) {
    for (int x = 0; x < pixels; ++x) {
        out[2 * x] = in[2 * x + 1];
        out[2 * x + 1] = in[2 * x];
    }
}

#ifdef SNAPWICK_X86_SIMD
// Sixteen words per byte shuffle; the rest of the row goes word by word.
__attribute__((target("avx2"))) void decodeRgb565Avx2(const std::uint8_t* in, std::uint8_t* out, int pixels) {
    const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5,
                                          4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    int x = 0;
    for (; x + 16 <= pixels; x += 16) {
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * x), _mm256_shuffle_epi8(words, swap));
    }
    decodeRgb565Scalar(in + 2 * x, out + 2 * x, pixels - x);
}

void decodeRgb565(const std::uint8_t* in, std::uint8_t* out, int pixels) {
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    (hasAvx2 ? decodeRgb565Avx2 : decodeRgb565Scalar)(in, out, pixels);
}
#else
void decodeRgb565(const std::uint8_t* in, std::uint8_t* out, int pixels) {
    decodeRgb565Scalar(in, out, pixels);
}
#endif

}  // namespace

std::int32_t ChunkCount(const DisplayGeometry& geometry) {
    return static_cast<std::int32_t>(pictureBytes(geometry) / kChunkPixelBytes);
}

void DecodePicture(const std::vector<std::uint8_t>& stream, std::uint8_t formatCode, Bitmap& bitmap) {
    const auto bytesPerPixel = BytesPerPixel(formatCode);
    if (!bytesPerPixel) {
        return;
    }
    bitmap.setPixelFormat(formatCode == kFormatRgb32 ? PixelFormat::Bit24 : PixelFormat::Bit16);
    const auto decodeRow = formatCode == kFormatRgb32 ? decodeRgb32 : decodeRgb565;
    const std::size_t rowBytes =
        static_cast<std::size_t>(bitmap.width()) * static_cast<std::size_t>(*bytesPerPixel);
    std::size_t offset = 0;
    for (int row = 0; row < bitmap.height(); ++row) {
        const std::size_t available = stream.size() - offset;
        if (available < rowBytes) {
            // The pixels that arrived in full are kept; the first missing byte ends the decoding.
            decodeRow(stream.data() + offset, bitmap.scanLine(row),
                      static_cast<int>(available / *bytesPerPixel));
            throw ReadError();
        }
        decodeRow(stream.data() + offset, bitmap.scanLine(row), bitmap.width());
        offset += rowBytes;
    }
}

bool ScreenDump::readReply() {
    const bool read = channel_.read(kMaxReadSize);
    if (stopRequested_) {
        throw DumpStopped{};
    }
    return read;
}

void ScreenDump::sendKey(const KeyFrame& frame) {
    channel_.write(frame.data(), static_cast<std::int32_t>(frame.size()));
    readReply();
}

void ScreenDump::sendJavaPreamble() {
    sendKey(kExitKeyPress);
    sendKey(kExitKeyRelease);
    channel_.sleep(kJavaKeyPauseMs);
    sendKey(kCancelKeyPress);
    sendKey(kCancelKeyRelease);
}

// The stream grows with the bytes that arrive, never by the size the phone claims: a geometry reply that
// claims 65535 x 8191 pixels and then silence costs only what came.
const ScreenDump::PictureStream& ScreenDump::readChunks(DumpObserver& observer, std::int32_t chunkCount) {
    PictureStream& stream = stream_;
    stream.bytes.clear();
    stream.chunksLost = 0;
    for (std::int32_t i = 0; i <= chunkCount; ++i) {
        bool read = false;
        try {
            read = readReply();
        } catch (const DumpStopped&) {
            unreadChunks_ = chunkCount - i;
            observer.progressChanged(0);
            throw;
        }
        if (read) {
            const std::vector<std::uint8_t>& chunk = channel_.reply();
            // A reply shorter than a chunk's head would append a block of negative length.
            if (chunk.size() < kChunkHeadSize) {
                throw WriteError("the phone sent a picture chunk of " + std::to_string(chunk.size()) +
                                 " bytes, shorter than a chunk's head of " + std::to_string(kChunkHeadSize) +
                                 " bytes");
            }
            const std::span<const std::uint8_t> pixels = ChunkPixels(chunk);
            stream.bytes.insert(stream.bytes.end(), pixels.begin(), pixels.end());
        } else {
            ++stream.chunksLost;
        }
        observer.progressChanged(i);
    }
    return stream;
}

DumpOutcome ScreenDump::run(DumpObserver& observer, bool javaMode, std::unique_ptr<Bitmap>& dumpBitmap) {
    if (running_) {
        return DumpOutcome::Refused;
    }
    RunningGuard guard(running_, stopRequested_);
    try {
        return takeDump(observer, javaMode, dumpBitmap);
    } catch (const DumpStopped&) {
        return DumpOutcome::Stopped;
    }
}

// The phone sends the chunks a stopped dump did not read all the same. They are read away before the next
// request, so that they are not taken for its replies.
void ScreenDump::readAwayUnreadChunks() {
    while (unreadChunks_ > 0) {
        --unreadChunks_;
        readReply();
    }
}

DumpOutcome ScreenDump::takeDump(DumpObserver& observer, bool javaMode, std::unique_ptr<Bitmap>& dumpBitmap) {
    readAwayUnreadChunks();
    if (javaMode) {
        sendJavaPreamble();
    } else {
        channel_.pump();
    }
    channel_.write(kDisplayInfoRequest.data(), kDisplayInfoRequest.size());
    if (!readReply()) {
        return DumpOutcome::NoGeometry;
    }
    const auto geometry = ReadGeometryReply(channel_.reply());
    if (!geometry) {
        // Worded to end in a letter, so that the error box closes it with a full stop.
        throw PhoneReplyError("The phone's display information reply is too short: " +
                              std::to_string(channel_.reply().size()) + " bytes");
    }
    observer.captionChanged("Bitmap - " + std::to_string(geometry->width) + " x " +
                            std::to_string(geometry->height));
    checkDecodable(*geometry);

    channel_.write(kDisplayDumpRequest.data(), kDisplayDumpRequest.size());
    const std::int32_t chunkCount = ChunkCount(*geometry);
    observer.progressRangeChanged(chunkCount);
    const PictureStream& stream = readChunks(observer, chunkCount);

    if (!dumpBitmap) {
        dumpBitmap = std::make_unique<Bitmap>();
    }
    observer.progressChanged(0);
    // The chunks after a lost one moved up into its place: whatever they fill, the picture is wrong. A
    // picture that did not come whole fails before any memory is laid out for it.
    if (stream.chunksLost > 0) {
        throw ReadError(
            "the phone stopped answering, or was unplugged: " + std::to_string(stream.chunksLost) +
            " of the picture's " + std::to_string(chunkCount + 1) + " chunks did not come");
    }
    if (static_cast<std::int64_t>(stream.bytes.size()) < pictureBytes(*geometry)) {
        throw ReadError("the phone's picture came short: " + std::to_string(stream.bytes.size()) + " of " +
                        std::to_string(pictureBytes(*geometry)) + " bytes");
    }
    // The picture is decoded apart and takes the dump's picture's place only when whole, so that after a
    // failed dump the dump's picture is still the one on screen, the one Save Dump writes.
    spareBitmap_.setWidth(geometry->width);
    spareBitmap_.setHeight(geometry->height);
    DecodePicture(stream.bytes, geometry->formatCode, spareBitmap_);
    std::swap(*dumpBitmap, spareBitmap_);

    observer.pictureReady(*dumpBitmap);
    return DumpOutcome::Completed;
}

}  // namespace snapwick
