#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "capture/Bitmap.h"
#include "export/ByteSink.h"

namespace snapwick {

// The pieces a PNG file and an animated PNG are built of: chunks, the header, and the compressed image data.

inline constexpr int kPngCompressionLevel = 7;
// Every image data chunk but a picture's last carries exactly this many bytes of its compressed stream.
inline constexpr std::size_t kPngIdatSize = 65535;

// The eight bytes every PNG file starts with.
void WritePngSignature(const ByteSink& sink);

// One chunk at a time in a buffer that also holds its length, type and CRC, so that a chunk reaches the
// sink in one piece without being copied.
class PngChunk {
  public:
    explicit PngChunk(std::size_t capacity);

    std::uint8_t* data() { return bytes_.data() + kHeadSize; }

    // Writes the chunk of `length` data bytes, those at data(), with its head and CRC.
    void emit(const char (&type)[5], std::size_t length, const ByteSink& sink);

  private:
    static constexpr std::size_t kHeadSize = 8;  // data length and type
    static constexpr std::size_t kCrcSize = 4;
    std::vector<std::uint8_t> bytes_;
};

// IHDR of a picture as 8-bit RGB, not interlaced.
void WritePngHeader(int width, int height, const ByteSink& sink);

// The image data of pictures: each row the filter type Sub and the row's red, green and blue bytes less
// those a pixel before them, all rows through one zlib stream at level 7. One encoder serves any number of
// pictures in turn, keeping its buffers and its zlib state from one to the next.
class PngImageData {
  public:
    PngImageData();
    ~PngImageData();
    PngImageData(const PngImageData&) = delete;
    PngImageData& operator=(const PngImageData&) = delete;

    // Compresses the picture into `chunk`, from `lead` bytes into its data on, and calls `emitPiece` with
    // the piece's size each time kPngIdatSize bytes of the stream have filled it, and once more for the
    // rest at the end. The caller fills the lead bytes and writes the chunk.
    void encode(const Bitmap& picture, PngChunk& chunk, std::size_t lead,
                const std::function<void(std::size_t pieceSize)>& emitPiece);

  private:
    // Fills the row block with the filtered rows from `first` on; returns how many bytes it holds.
    std::size_t fillBlock(const Bitmap& picture, int first);
    void compress(std::size_t count, bool last, PngChunk& chunk, std::size_t lead,
                  const std::function<void(std::size_t)>& emitPiece);

    class Deflater;
    std::unique_ptr<Deflater> deflater_;
    std::size_t rowSize_ = 0;
    int rowsPerBlock_ = 0;
    std::vector<std::uint8_t> rgb_;
    std::vector<std::uint8_t> block_;
};

}  // namespace snapwick
