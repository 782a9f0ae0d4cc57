#include "export/Enlarge.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/Simd.h"

namespace snapwick {

namespace {

// Byte o of an enlarged row is byte o % bytesPerPixel of pixel o / (bytesPerPixel × factor) of the picture
// row. The first row of each block of factor rows is built that way; the others are copies of it.
struct RowShape {
    int bytesPerPixel;
    int factor;
    int width;  // picture pixels
    std::size_t blockBytes() const { return static_cast<std::size_t>(bytesPerPixel) * factor; }
};

// Stores the word's bytes lowest first, the order in which the bitmap's rows hold pixels.
void storeLittle64(std::uint8_t* at, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    std::memcpy(at, &word, sizeof word);
}

// A word holding as many whole copies of the pixel as fit, then the start of one more: for 3-byte pixels
// p p p0 p1, for 2-byte ones p p p p.
template <int Bytes>
std::uint64_t repeatedPixel(const std::uint8_t* pixel) {
    std::uint64_t value = 0;
    for (int i = Bytes - 1; i >= 0; --i) {
        value = value << 8 | pixel[i];
    }
    std::uint64_t word = 0;
    for (int shift = 0; shift < 64; shift += 8 * Bytes) {
        word |= value << shift;
    }
    return word;
}

// Pixels from the first one given to the end of the row. A block is written as whole 8-byte words, the last
// of which runs up to 8 - Bytes bytes past the block into the blocks after it, which are written
// afterwards; the last blocks, as many as such a word reaches into, are written pixel by pixel, so that
// nothing lands past the row.
template <int Bytes>
void widenPixels(const std::uint8_t* in, std::uint8_t* out, const RowShape& row, int first) {
    constexpr int kPixelsPerWord = 8 / Bytes;
    const std::size_t blockBytes = row.blockBytes();
    const int exactBlocks = static_cast<int>((sizeof(std::uint64_t) + blockBytes - 1) / blockBytes);
    const int wordsEnd = std::max(first, row.width - exactBlocks);
    in += static_cast<std::size_t>(first) * Bytes;
    out += static_cast<std::size_t>(first) * blockBytes;
    int x = first;
    for (; x < wordsEnd; ++x, in += Bytes, out += blockBytes) {
        const std::uint64_t word = repeatedPixel<Bytes>(in);
        for (int copy = 0; copy < row.factor; copy += kPixelsPerWord) {
            storeLittle64(out + static_cast<std::size_t>(copy) * Bytes, word);
        }
    }
    for (; x < row.width; ++x, in += Bytes) {
        for (int copy = 0; copy < row.factor; ++copy, out += Bytes) {
            std::memcpy(out, in, Bytes);
        }
    }
}

void widenPixelsFrom(const std::uint8_t* in, std::uint8_t* out, const RowShape& row, int first) {
    if (row.bytesPerPixel == 3) {
        widenPixels<3>(in, out, row, first);
    } else {
        widenPixels<2>(in, out, row, first);
    }
}

void widenRowPortable(const std::uint8_t* in, std::uint8_t* out, const RowShape& row) {
    widenPixelsFrom(in, out, row, 0);
}

using RowFunction = void (*)(const std::uint8_t* in, std::uint8_t* out, const RowShape& row);

#ifdef SNAPWICK_X86_SIMD
// Byte by byte, building the first row of each block takes as long as copying all the others; a byte shuffle
// builds 16 bytes at once. The enlarged row repeats its layout every lcm(16, block bytes) bytes, a period
// of a few 16-byte chunks, each the shuffle of 16 picture bytes from a place fixed within the period.
constexpr std::size_t kChunk = 16;
constexpr int kShuffleFactors = 8;  // up to this factor; beyond it the periods grow long

template <int Bytes, int Factor>
struct Period {
    static constexpr std::size_t kBlockBytes = static_cast<std::size_t>(Bytes) * Factor;
    static constexpr std::size_t kOutBytes = std::lcm(kChunk, kBlockBytes);
    static constexpr std::size_t kChunks = kOutBytes / kChunk;
    static constexpr std::size_t kSourceBytes = kOutBytes / kBlockBytes * Bytes;

    struct Chunk {
        std::size_t sourceStart;
        std::array<std::int8_t, kChunk> mask;
    };
    static constexpr std::array<Chunk, kChunks> chunks() {
        std::array<Chunk, kChunks> all{};
        for (std::size_t c = 0; c < kChunks; ++c) {
            all[c].sourceStart = c * kChunk / kBlockBytes * Bytes;
            for (std::size_t i = 0; i < kChunk; ++i) {
                const std::size_t out = c * kChunk + i;
                all[c].mask[i] =
                    static_cast<std::int8_t>(out / kBlockBytes * Bytes + out % Bytes - all[c].sourceStart);
            }
        }
        return all;
    }
    // Every chunk takes its bytes from the 16 loaded for it.
    static constexpr bool masksInRange() {
        for (const Chunk& chunk : chunks()) {
            for (const std::int8_t index : chunk.mask) {
                if (index < 0 || index >= static_cast<std::int8_t>(kChunk)) {
                    return false;
                }
            }
        }
        return true;
    }
};

// Whole periods while their loads stay within the picture row, then the portable loop from the block where
// they stopped.
template <int Bytes, int Factor>
__attribute__((target("ssse3"))) void widenRowSsse3(const std::uint8_t* in, std::uint8_t* out,
                                                    const RowShape& row) {
    using P = Period<Bytes, Factor>;
    static_assert(P::masksInRange());
    static constexpr auto kChunks = P::chunks();
    const std::size_t sourceBytes = static_cast<std::size_t>(row.width) * Bytes;
    // The last chunk of a period loads 16 bytes from its start.
    const std::size_t lastLoadEnd = kChunks[P::kChunks - 1].sourceStart + kChunk;
    std::size_t periods = 0;
    if (sourceBytes >= lastLoadEnd) {
        periods = (sourceBytes - lastLoadEnd) / P::kSourceBytes + 1;
    }
    const std::uint8_t* source = in;
    std::uint8_t* target = out;
    for (std::size_t p = 0; p < periods; ++p, source += P::kSourceBytes, target += P::kOutBytes) {
        for (std::size_t c = 0; c < P::kChunks; ++c) {
            const __m128i pixels =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + kChunks[c].sourceStart));
            const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kChunks[c].mask.data()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + c * kChunk), _mm_shuffle_epi8(pixels, mask));
        }
    }
    widenPixelsFrom(in, out, row, static_cast<int>(periods * P::kOutBytes / P::kBlockBytes));
}

template <int Bytes, std::size_t... Factors>
constexpr std::array<RowFunction, sizeof...(Factors)> shufflesFor(std::index_sequence<Factors...>) {
    return {widenRowSsse3<Bytes, static_cast<int>(Factors) + 2>...};
}

// The shuffling row builders for factors 2 to kShuffleFactors.
constexpr auto kShuffles3 = shufflesFor<3>(std::make_index_sequence<kShuffleFactors - 1>());
constexpr auto kShuffles2 = shufflesFor<2>(std::make_index_sequence<kShuffleFactors - 1>());
#endif

// The code that builds the first row of each block.
RowFunction rowBuilder(const RowShape& row, RowConversion conversion) {
#ifdef SNAPWICK_X86_SIMD
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (conversion == RowConversion::Fastest && ssse3 && row.factor >= 2 && row.factor <= kShuffleFactors) {
        return (row.bytesPerPixel == 3 ? kShuffles3 : kShuffles2)[static_cast<std::size_t>(row.factor - 2)];
    }
#else
    static_cast<void>(conversion);
#endif
    return widenRowPortable;
}

void checkFactor(const Bitmap& picture, int factor) {
    if (factor < 1) {
        throw std::invalid_argument("cannot enlarge a picture " + std::to_string(factor) + " times");
    }
    if (picture.width() > INT_MAX / factor || picture.height() > INT_MAX / factor) {
        throw std::invalid_argument("a picture enlarged " + std::to_string(factor) + " times is too large");
    }
}

RowShape shapeOf(const Bitmap& picture, int factor) {
    return RowShape{picture.bitsPerPixel() / 8, factor, picture.width()};
}

}  // namespace

Bitmap EnlargeBitmap(const Bitmap& picture, int factor, RowConversion conversion) {
    checkFactor(picture, factor);
    Bitmap enlarged(picture.width() * factor, picture.height() * factor, picture.pixelFormat());
    if (enlarged.empty()) {
        // No rows to build, and the scan lines of a picture without pixels point nowhere.
        return enlarged;
    }
    const RowShape row = shapeOf(picture, factor);
    const std::size_t rowBytes = static_cast<std::size_t>(enlarged.width()) * row.bytesPerPixel;
    const RowFunction buildRow = rowBuilder(row, conversion);
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* first = enlarged.scanLine(y * factor);
        buildRow(picture.scanLine(y), first, row);
        // The padding at each row's end stays as the new bitmap has it.
        for (int copy = 1; copy < factor; ++copy) {
            std::memcpy(enlarged.scanLine(y * factor + copy), first, rowBytes);
        }
    }
    return enlarged;
}

EnlargedRows::EnlargedRows(const Bitmap& picture, int factor, RowConversion conversion)
    : picture_(picture), factor_(factor), conversion_(conversion) {
    checkFactor(picture, factor);
    // Rows padded to 4 bytes, as the bitmap's are.
    stride_ =
        (static_cast<std::size_t>(width()) * static_cast<std::size_t>(picture.bitsPerPixel()) + 31) / 32 * 4;
}

void EnlargedRows::copyRow(int y, std::uint8_t* out) const {
    if (factor_ == 1) {
        std::memcpy(out, picture_.scanLine(y), stride_);
        return;
    }
    const RowShape row = shapeOf(picture_, factor_);
    rowBuilder(row, conversion_)(picture_.scanLine(y / factor_), out, row);
    const std::size_t rowBytes = static_cast<std::size_t>(width()) * row.bytesPerPixel;
    std::memset(out + rowBytes, 0, stride_ - rowBytes);
}

}  // namespace snapwick
