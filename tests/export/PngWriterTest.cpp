#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Files.h"
#include "Pictures.h"
#include "PngChunks.h"
#include "common/Errors.h"
#include "export/FileKind.h"
#include "export/FileName.h"
#include "export/PictureFile.h"
#include "export/PngWriter.h"

namespace snapwick {
namespace {

using testing::big32;
using testing::Chunk;
using testing::inflateAll;
using testing::kPngSignature;
using testing::readChunks;
using testing::subFilteredRows;

struct PngCase {
    const char* name;
    Bitmap picture;
    std::size_t leastIdatChunks;
};

std::ostream& operator<<(std::ostream& out, const PngCase& c) {
    return out << c.name;
}

class PngFile : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngFile, IsSignatureThenWholeChunksWithValidCrcs) {
    const Bitmap& picture = GetParam().picture;
    std::vector<std::vector<std::uint8_t>> pieces;
    WritePng(picture,
             [&](std::span<const std::uint8_t> piece) { pieces.emplace_back(piece.begin(), piece.end()); });

    ASSERT_GE(pieces.size(), 4u);
    EXPECT_TRUE(std::equal(kPngSignature.begin(), kPngSignature.end(), pieces[0].begin(), pieces[0].end()));
    std::vector<Chunk> chunks;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        EXPECT_EQ(readChunks(pieces[i], chunks), pieces[i].size())
            << "piece " << i << " is not one whole chunk";
        EXPECT_EQ(chunks.size(), i) << "piece " << i << " is not one whole chunk";
    }

    ASSERT_EQ(chunks.front().type, "IHDR");
    const std::vector<std::uint8_t>& header = chunks.front().data;
    ASSERT_EQ(header.size(), 13u);
    EXPECT_EQ(big32(header, 0), static_cast<std::uint32_t>(picture.width()));
    EXPECT_EQ(big32(header, 4), static_cast<std::uint32_t>(picture.height()));
    EXPECT_EQ(std::vector<std::uint8_t>(header.begin() + 8, header.end()),
              (std::vector<std::uint8_t>{8, 2, 0, 0, 0}))
        << "bit depth 8, RGB, deflate, adaptive filtering, no interlace";

    EXPECT_EQ(chunks.back().type, "IEND");
    EXPECT_TRUE(chunks.back().data.empty());

    const std::size_t idatCount = chunks.size() - 2;
    EXPECT_GE(idatCount, GetParam().leastIdatChunks);
    for (std::size_t i = 1; i + 1 < chunks.size(); ++i) {
        ASSERT_EQ(chunks[i].type, "IDAT") << "chunk " << i;
        if (i + 2 < chunks.size()) {
            EXPECT_EQ(chunks[i].data.size(), kPngIdatSize) << "IDAT " << i;
        } else {
            EXPECT_GE(chunks[i].data.size(), 1u);
            EXPECT_LE(chunks[i].data.size(), kPngIdatSize);
        }
    }
}

TEST_P(PngFile, HoldsEveryRowSubFilteredAndCompressedAtLevel7) {
    const Bitmap& picture = GetParam().picture;
    std::vector<std::uint8_t> file = testing::encodedFile(SavedKind::Png, picture);
    std::vector<Chunk> chunks;
    ASSERT_EQ(readChunks(std::span(file).subspan(kPngSignature.size()), chunks) + kPngSignature.size(),
              file.size());
    std::vector<std::uint8_t> compressed;
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "IDAT") {
            compressed.insert(compressed.end(), chunk.data.begin(), chunk.data.end());
        }
    }
    const std::size_t rowSize = 1 + 3 * static_cast<std::size_t>(picture.width());
    const std::vector<std::uint8_t> rows = inflateAll(compressed, rowSize * picture.height());
    ASSERT_EQ(rows.size(), rowSize * picture.height());

    // Undo the filter and compare with the picture, pixel by pixel.
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = &rows[y * rowSize];
        ASSERT_EQ(row[0], 1) << "filter of row " << y;
        std::array<std::uint8_t, 3> previous{};
        for (int x = 0; x < picture.width(); ++x) {
            std::array<std::uint8_t, 3> rgb{};
            for (int i = 0; i < 3; ++i) {
                rgb[i] = static_cast<std::uint8_t>(row[1 + 3 * x + i] + previous[i]);
            }
            ASSERT_EQ((Bitmap::Rgb{rgb[0], rgb[1], rgb[2]}), picture.pixel(x, y))
                << "pixel " << x << ", " << y;
            previous = rgb;
        }
    }

    // The stream is what zlib makes of the same rows at level 7 with its default settings.
    const std::vector<std::uint8_t> filtered = subFilteredRows(picture);
    std::vector<std::uint8_t> level7(compressBound(static_cast<uLong>(filtered.size())));
    uLongf level7Size = static_cast<uLongf>(level7.size());
    ASSERT_EQ(compress2(level7.data(), &level7Size, filtered.data(), static_cast<uLong>(filtered.size()), 7),
              Z_OK);
    level7.resize(level7Size);
    EXPECT_TRUE(compressed == level7) << "the stream differs from zlib's at level 7";
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PngFile,
    ::testing::Values(PngCase{"OnePixel24", testing::gradient(1, 1, PixelFormat::Bit24), 1},
                      PngCase{"PhoneScreen16", testing::phoneScreen(240, 320, PixelFormat::Bit16), 1},
                      PngCase{"PhoneScreen24", testing::phoneScreen(128, 160, PixelFormat::Bit24), 1},
                      // Random pixels do not compress: their data fill several chunks.
                      PngCase{"Noise24", testing::noise(256, 256, PixelFormat::Bit24), 3},
                      PngCase{"Noise16", testing::noise(301, 217, PixelFormat::Bit16), 2}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PngEncoder, RefusesAPictureWithoutPixelsBeforeHandingOverAnything) {
    for (const Bitmap& empty : {Bitmap(0, 0, PixelFormat::Bit24), Bitmap(3, 0, PixelFormat::Bit16),
                                Bitmap(0, 3, PixelFormat::Bit24)}) {
        SCOPED_TRACE(std::to_string(empty.width()) + " x " + std::to_string(empty.height()));
        std::size_t pieces = 0;
        EXPECT_THROW(WritePng(empty, [&](std::span<const std::uint8_t>) { ++pieces; }), SnapwickError);
        EXPECT_EQ(pieces, 0u);
    }
    try {
        testing::encodedFile(SavedKind::Png, Bitmap(0, 0, PixelFormat::Bit24));
        FAIL() << "no error";
    } catch (const SnapwickError& error) {
        EXPECT_STREQ(error.what(), "A picture of 0 x 0 pixels cannot be saved as PNG");
    }
}

}  // namespace
}  // namespace snapwick
