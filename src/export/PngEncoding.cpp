#include "export/PngEncoding.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>

#include "common/Errors.h"
#include "export/ByteOrder.h"
#include "export/RgbRows.h"

namespace snapwick {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t kFilterSub = 1;
constexpr std::size_t kBytesPerPixel = 3;
// Rows are gathered into blocks of about this size, so that zlib is called once per block rather than once
// per row.
constexpr std::size_t kBlockSize = 64 * 1024;

void subFilter(const std::uint8_t* __restrict rgb, std::size_t rgbSize, std::uint8_t* __restrict out) {
    out[0] = kFilterSub;
    std::copy_n(rgb, kBytesPerPixel, out + 1);
    for (std::size_t i = kBytesPerPixel; i < rgbSize; ++i) {
        out[1 + i] = static_cast<std::uint8_t>(rgb[i] - rgb[i - kBytesPerPixel]);
    }
}

}  // namespace

void WritePngSignature(const ByteSink& sink) {
    sink(kSignature);
}

PngChunk::PngChunk(std::size_t capacity) : bytes_(kHeadSize + capacity + kCrcSize) {}

void PngChunk::emit(const char (&type)[5], std::size_t length, const ByteSink& sink) {
    PutBig32(bytes_.data(), static_cast<std::uint32_t>(length));
    std::copy(type, type + 4, bytes_.begin() + 4);
    const uLong crc = crc32(0L, bytes_.data() + 4, static_cast<uInt>(4 + length));
    PutBig32(data() + length, static_cast<std::uint32_t>(crc));
    sink(std::span<const std::uint8_t>(bytes_.data(), kHeadSize + length + kCrcSize));
}

void WritePngHeader(int width, int height, const ByteSink& sink) {
    PngChunk header(13);
    std::uint8_t* data = header.data();
    PutBig32(data, static_cast<std::uint32_t>(width));
    PutBig32(data + 4, static_cast<std::uint32_t>(height));
    data[8] = 8;   // bit depth
    data[9] = 2;   // colour type: RGB
    data[10] = 0;  // compression method
    data[11] = 0;  // filter method
    data[12] = 0;  // interlace method: none
    header.emit("IHDR", 13, sink);
}

class PngImageData::Deflater {
  public:
    Deflater() {
        const int result = deflateInit(&stream_, kPngCompressionLevel);
        if (result != Z_OK) {
            throw SnapwickError(std::string("Cannot compress the PNG image data: ") + zError(result));
        }
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    z_stream& stream() { return stream_; }

  private:
    z_stream stream_{};
};

PngImageData::PngImageData() : deflater_(std::make_unique<Deflater>()) {}
PngImageData::~PngImageData() = default;

void PngImageData::encode(const Bitmap& picture, PngChunk& chunk, std::size_t lead,
                          const std::function<void(std::size_t pieceSize)>& emitPiece) {
    // A fresh stream for every picture, also after one that failed half way.
    deflateReset(&deflater_->stream());
    const std::size_t rowSize = 1 + static_cast<std::size_t>(picture.width()) * kBytesPerPixel;
    if (rowSize != rowSize_) {
        rowSize_ = rowSize;
        rowsPerBlock_ = static_cast<int>(std::max<std::size_t>(1, kBlockSize / rowSize_));
        rgb_.resize(rowSize_ - 1);
        block_.resize(rowSize_ * static_cast<std::size_t>(rowsPerBlock_));
    }
    z_stream& stream = deflater_->stream();
    stream.next_out = chunk.data() + lead;
    stream.avail_out = static_cast<uInt>(kPngIdatSize);
    for (int y = 0; y < picture.height(); y += rowsPerBlock_) {
        compress(fillBlock(picture, y), y + rowsPerBlock_ >= picture.height(), chunk, lead, emitPiece);
    }
}

std::size_t PngImageData::fillBlock(const Bitmap& picture, int first) {
    const int last = std::min(picture.height(), first + rowsPerBlock_);
    std::uint8_t* out = block_.data();
    for (int y = first; y < last; ++y, out += rowSize_) {
        ReadRgbRow(picture, y, rgb_.data());
        subFilter(rgb_.data(), rgb_.size(), out);
    }
    return static_cast<std::size_t>(out - block_.data());
}

void PngImageData::compress(std::size_t count, bool last, PngChunk& chunk, std::size_t lead,
                            const std::function<void(std::size_t)>& emitPiece) {
    z_stream& stream = deflater_->stream();
    const auto startPiece = [&] {
        emitPiece(kPngIdatSize - stream.avail_out);
        stream.next_out = chunk.data() + lead;
        stream.avail_out = static_cast<uInt>(kPngIdatSize);
    };
    stream.next_in = block_.data();
    stream.avail_in = static_cast<uInt>(count);
    const int flush = last ? Z_FINISH : Z_NO_FLUSH;
    int result = Z_OK;
    do {
        result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR) {
            throw SnapwickError("Cannot compress the PNG image data");
        }
        if (stream.avail_out == 0) {
            startPiece();
        }
    } while (stream.avail_in > 0 || (last && result != Z_STREAM_END));
    if (last && stream.avail_out < kPngIdatSize) {
        startPiece();
    }
}

}  // namespace snapwick
