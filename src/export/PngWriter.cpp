#include "export/PngWriter.h"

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
constexpr std::size_t kChunkHeadSize = 8;  // data length and type
constexpr std::size_t kCrcSize = 4;
constexpr std::uint8_t kFilterSub = 1;
constexpr std::size_t kBytesPerPixel = 3;

// One chunk at a time in a buffer that also holds its length, type and CRC, so that a chunk reaches the
// sink in one piece without being copied.
class ChunkBuffer {
  public:
    explicit ChunkBuffer(std::size_t capacity) : bytes_(kChunkHeadSize + capacity + kCrcSize) {}

    std::uint8_t* data() { return bytes_.data() + kChunkHeadSize; }

    void emit(const char (&type)[5], std::size_t length, const ByteSink& sink) {
        PutBig32(bytes_.data(), static_cast<std::uint32_t>(length));
        std::copy(type, type + 4, bytes_.begin() + 4);
        const uLong crc = crc32(0L, bytes_.data() + 4, static_cast<uInt>(4 + length));
        PutBig32(data() + length, static_cast<std::uint32_t>(crc));
        sink(std::span<const std::uint8_t>(bytes_.data(), kChunkHeadSize + length + kCrcSize));
    }

  private:
    std::vector<std::uint8_t> bytes_;
};

class Deflater {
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

// Compresses the image data and hands on each IDAT chunk as soon as the stream has filled it.
class IdatStream {
  public:
    explicit IdatStream(const ByteSink& sink) : sink_(sink), chunk_(kPngIdatSize) { startChunk(); }

    void add(std::uint8_t* bytes, std::size_t count, bool last) {
        z_stream& stream = deflater_.stream();
        stream.next_in = bytes;
        stream.avail_in = static_cast<uInt>(count);
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) {
                throw SnapwickError("Cannot compress the PNG image data");
            }
            if (stream.avail_out == 0) {
                emitChunk();
            }
        } while (stream.avail_in > 0 || (last && result != Z_STREAM_END));
        if (last && stream.avail_out < kPngIdatSize) {
            emitChunk();
        }
    }

  private:
    void startChunk() {
        deflater_.stream().next_out = chunk_.data();
        deflater_.stream().avail_out = static_cast<uInt>(kPngIdatSize);
    }

    void emitChunk() {
        chunk_.emit("IDAT", kPngIdatSize - deflater_.stream().avail_out, sink_);
        startChunk();
    }

    const ByteSink& sink_;
    ChunkBuffer chunk_;
    Deflater deflater_;
};

void writeHeader(const Bitmap& picture, const ByteSink& sink) {
    ChunkBuffer header(13);
    std::uint8_t* data = header.data();
    PutBig32(data, static_cast<std::uint32_t>(picture.width()));
    PutBig32(data + 4, static_cast<std::uint32_t>(picture.height()));
    data[8] = 8;   // bit depth
    data[9] = 2;   // colour type: RGB
    data[10] = 0;  // compression method
    data[11] = 0;  // filter method
    data[12] = 0;  // interlace method: none
    header.emit("IHDR", 13, sink);
}

// The image data row by row: the filter type, then each byte less the one a pixel before it. Rows are
// gathered into blocks, so that zlib is called once per block rather than once per row.
class FilteredRows {
  public:
    static constexpr std::size_t kBlockSize = 64 * 1024;

    explicit FilteredRows(const Bitmap& picture)
        : picture_(picture),
          rowSize_(1 + static_cast<std::size_t>(picture.width()) * kBytesPerPixel),
          rowsPerBlock_(std::max<std::size_t>(1, kBlockSize / rowSize_)),
          rgb_(rowSize_ - 1),
          block_(rowSize_ * rowsPerBlock_) {}

    // Fills the block with the rows from `first` on; returns how many bytes it holds.
    std::size_t fill(int first) {
        const int last = std::min<int>(picture_.height(), first + static_cast<int>(rowsPerBlock_));
        std::uint8_t* out = block_.data();
        for (int y = first; y < last; ++y, out += rowSize_) {
            ReadRgbRow(picture_, y, rgb_.data());
            subFilter(rgb_.data(), out);
        }
        return static_cast<std::size_t>(out - block_.data());
    }

    int rowsPerBlock() const { return static_cast<int>(rowsPerBlock_); }
    std::uint8_t* data() { return block_.data(); }

  private:
    void subFilter(const std::uint8_t* __restrict rgb, std::uint8_t* __restrict out) const {
        out[0] = kFilterSub;
        std::copy_n(rgb, kBytesPerPixel, out + 1);
        for (std::size_t i = kBytesPerPixel; i < rgb_.size(); ++i) {
            out[1 + i] = static_cast<std::uint8_t>(rgb[i] - rgb[i - kBytesPerPixel]);
        }
    }

    const Bitmap& picture_;
    std::size_t rowSize_;
    std::size_t rowsPerBlock_;
    std::vector<std::uint8_t> rgb_;
    std::vector<std::uint8_t> block_;
};

}  // namespace

void CheckPngSize(const Bitmap& picture) {
    if (picture.empty()) {
        throw SnapwickError("A picture of " + std::to_string(picture.width()) + " x " +
                            std::to_string(picture.height()) + " pixels cannot be saved as PNG");
    }
}

void WritePng(const Bitmap& picture, const ByteSink& sink) {
    CheckPngSize(picture);
    FilteredRows rows(picture);
    IdatStream idat(sink);
    sink(kSignature);
    writeHeader(picture, sink);
    for (int y = 0; y < picture.height(); y += rows.rowsPerBlock()) {
        const std::size_t size = rows.fill(y);
        idat.add(rows.data(), size, y + rows.rowsPerBlock() >= picture.height());
    }
    ChunkBuffer end(0);
    end.emit("IEND", 0, sink);
}

}  // namespace snapwick
