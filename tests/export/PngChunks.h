#pragma once

// Reading PNG files back for the tests: their chunks with the CRCs checked, the image data inflated, and
// the image data the PNG rules build from a picture.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "capture/Bitmap.h"

namespace snapwick::testing {

inline constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

inline std::uint32_t big32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
           bytes[at + 3];
}

struct Chunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// Reads chunks from the bytes, checking each CRC with zlib's crc32; returns how many bytes they took.
inline std::size_t readChunks(std::span<const std::uint8_t> bytes, std::vector<Chunk>& chunks) {
    std::size_t at = 0;
    while (at + 12 <= bytes.size()) {
        const std::uint32_t length = big32(bytes, at);
        if (at + 12 + length > bytes.size()) {
            break;
        }
        const auto typeAndData = bytes.subspan(at + 4, 4 + length);
        EXPECT_EQ(big32(bytes, at + 8 + length),
                  crc32(0L, typeAndData.data(), static_cast<uInt>(typeAndData.size())))
            << "CRC of chunk " << chunks.size();
        chunks.push_back({std::string(typeAndData.begin(), typeAndData.begin() + 4),
                          std::vector<std::uint8_t>(typeAndData.begin() + 4, typeAndData.end())});
        at += 12 + length;
    }
    return at;
}

inline std::vector<std::uint8_t> inflateAll(const std::vector<std::uint8_t>& compressed,
                                            std::size_t expectedSize) {
    std::vector<std::uint8_t> out(expectedSize + 1);
    z_stream stream{};
    EXPECT_EQ(inflateInit(&stream), Z_OK);
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END) << "one complete zlib stream";
    EXPECT_EQ(stream.avail_in, 0u) << "nothing after the stream";
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

// The image data as the PNG rules build it, from the picture's own pixels: a filter byte 1 per row, then
// each byte less the one three places before it.
inline std::vector<std::uint8_t> subFilteredRows(const Bitmap& picture) {
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < picture.height(); ++y) {
        rows.push_back(1);
        Bitmap::Rgb previous{0, 0, 0};
        for (int x = 0; x < picture.width(); ++x) {
            const Bitmap::Rgb p = picture.pixel(x, y);
            rows.push_back(static_cast<std::uint8_t>(p.red - previous.red));
            rows.push_back(static_cast<std::uint8_t>(p.green - previous.green));
            rows.push_back(static_cast<std::uint8_t>(p.blue - previous.blue));
            previous = p;
        }
    }
    return rows;
}

}  // namespace snapwick::testing
