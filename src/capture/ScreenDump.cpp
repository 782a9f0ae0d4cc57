#include "capture/ScreenDump.h"

#include <cstring>
#include <limits>

#include "common/Errors.h"

namespace snapwick {

namespace {

constexpr std::int32_t kPixelBytesPerChunk = 500;
constexpr int kJavaKeyPauseMs = 150;

// Clears the running flag however the dump ends.
class RunningGuard {
  public:
    explicit RunningGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningGuard() { flag_ = false; }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

  private:
    bool& flag_;
};

std::int64_t pictureBytes(const DisplayGeometry& geometry, int bytesPerPixel) {
    return std::int64_t{geometry.width} * geometry.height * bytesPerPixel;
}

// The checks that keep a dump from reading chunks it could never decode.
void checkDecodable(const DisplayGeometry& geometry) {
    const auto bytesPerPixel = BytesPerPixel(geometry.formatCode);
    if (!bytesPerPixel) {
        throw EDumpError("The phone reported pixel format " + std::to_string(geometry.formatCode) +
                         ", which Snapwick cannot decode");
    }
    if (pictureBytes(geometry, *bytesPerPixel) > std::numeric_limits<std::int32_t>::max()) {
        throw EDumpError("The phone reported a display of " + std::to_string(geometry.width) + " x " +
                         std::to_string(geometry.height) + " pixels, too large to capture");
    }
}

void decodeRgb32(const std::uint8_t* in, std::uint8_t* out, int pixels) {
    for (int x = 0; x < pixels; ++x, in += 4, out += 3) {
        out[0] = in[3];
        out[1] = in[2];
        out[2] = in[1];
    }
}

void decodeRgb565(const std::uint8_t* in, std::uint8_t* out, int pixels) {
    for (int x = 0; x < pixels; ++x, in += 2, out += 2) {
        out[0] = in[1];
        out[1] = in[0];
    }
}

}  // namespace

std::int32_t ChunkCount(const DisplayGeometry& geometry) {
    return static_cast<std::int32_t>(pictureBytes(geometry, BytesPerPixel(geometry.formatCode).value_or(0)) /
                                     kPixelBytesPerChunk);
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
            decodeRow(stream.data() + offset, bitmap.ScanLine(row),
                      static_cast<int>(available / *bytesPerPixel));
            throw EReadError();
        }
        decodeRow(stream.data() + offset, bitmap.ScanLine(row), bitmap.width());
        offset += rowBytes;
    }
}

void ScreenDump::sendKey(const KeyFrame& frame) {
    channel_.WriteDevice(frame.data(), static_cast<std::int32_t>(frame.size()));
    channel_.ReadDevice(kMaxReadSize);
}

void ScreenDump::sendJavaPreamble() {
    sendKey(ExitKeyPress);
    sendKey(ExitKeyRelease);
    channel_.sleep(kJavaKeyPauseMs);
    sendKey(CancelKeyPress);
    sendKey(CancelKeyRelease);
}

std::vector<std::uint8_t> ScreenDump::readChunks(DumpView& view, std::int32_t chunkCount) {
    std::vector<std::uint8_t> stream;
    stream.reserve(static_cast<std::size_t>(chunkCount + 1) * kPixelBytesPerChunk);
    for (std::int32_t i = 0; i <= chunkCount; ++i) {
        if (channel_.ReadDevice(kMaxReadSize)) {
            const std::vector<std::uint8_t>& chunk = channel_.ReplyBuffer();
            if (chunk.size() < kChunkHeadSize) {
                throw EWriteError();
            }
            stream.insert(stream.end(), chunk.begin() + kChunkHeadSize, chunk.end());
        }
        view.setProgressPosition(i);
    }
    return stream;
}

DumpOutcome ScreenDump::DisplayReadClick(DumpView& view, bool javaMode, std::unique_ptr<Bitmap>& dumpBitmap) {
    if (running_) {
        return DumpOutcome::Refused;
    }
    RunningGuard guard(running_);

    if (javaMode) {
        sendJavaPreamble();
    } else {
        channel_.pump();
    }
    channel_.WriteDevice(DisplayInfoRequest.data(), DisplayInfoRequest.size());
    if (!channel_.ReadDevice(kMaxReadSize)) {
        return DumpOutcome::NoGeometry;
    }
    const auto geometry = ReadGeometryReply(channel_.ReplyBuffer());
    if (!geometry) {
        throw EDumpError("The phone's display information reply is too short (" +
                         std::to_string(channel_.ReplyBuffer().size()) + " bytes)");
    }
    view.setBitmapCaption("Bitmap - " + std::to_string(geometry->width) + " x " +
                          std::to_string(geometry->height));
    checkDecodable(*geometry);

    channel_.WriteDevice(DisplayDumpRequest.data(), DisplayDumpRequest.size());
    const std::int32_t chunkCount = ChunkCount(*geometry);
    view.setProgressMin(0);
    view.setProgressMax(chunkCount);
    const std::vector<std::uint8_t> stream = readChunks(view, chunkCount);

    if (!dumpBitmap) {
        dumpBitmap = std::make_unique<Bitmap>();
    }
    dumpBitmap->setWidth(geometry->width);
    dumpBitmap->setHeight(geometry->height);
    view.setProgressPosition(0);
    DecodePicture(stream, geometry->formatCode, *dumpBitmap);

    view.showPicture(*dumpBitmap);
    view.enableSaveDump();
    return DumpOutcome::Completed;
}

}  // namespace snapwick
