#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Files.h"
#include "Pictures.h"
#include "common/Errors.h"
#include "export/BmpWriter.h"
#include "export/Enlarge.h"
#include "export/FileKind.h"
#include "export/FileName.h"
#include "export/PictureFile.h"
#include "support/CaseName.h"

namespace snapwick {
namespace {

using testing::TempDir;

std::uint32_t little16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes.at(at) | bytes.at(at + 1) << 8;
}
std::uint32_t little32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return little16(bytes, at) | little16(bytes, at + 2) << 16;
}

// Reads a pixel back the way a BMP reader does: from the header's offset, bottom-up rows of the header's
// stride, 16-bit values split by the file's own masks.
Bitmap::Rgb pixelInFile(const std::vector<std::uint8_t>& file, int x, int y) {
    const std::uint32_t width = little32(file, 18);
    const std::uint32_t height = little32(file, 22);
    const std::uint32_t bits = little16(file, 28);
    const std::size_t stride = (width * bits + 31) / 32 * 4;
    const std::size_t at = little32(file, 10) + (height - 1 - y) * stride + x * bits / 8;
    if (bits == 24) {
        return {file.at(at + 2), file.at(at + 1), file.at(at)};
    }
    const std::uint32_t value = little16(file, at);
    const auto channel = [&](std::size_t maskAt) {
        const std::uint32_t mask = little32(file, maskAt);
        const int shift = __builtin_ctz(mask);
        const int bitCount = __builtin_popcount(mask);
        const unsigned v = (value & mask) >> shift;
        return static_cast<std::uint8_t>(v << (8 - bitCount) | v >> (2 * bitCount - 8));
    };
    return {channel(54), channel(58), channel(62)};
}

struct BmpCase {
    const char* name;
    int width;
    int height;
    PixelFormat format;
    std::uint32_t fileSize;
    std::uint32_t offBits;
    std::uint32_t imageSize;
    std::vector<std::size_t> pieces;  // the sizes handed over in one go each
};

std::ostream& operator<<(std::ostream& out, const BmpCase& c) {
    return out << c.name;
}

class BmpFile : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpFile, HoldsTheHeadersFieldByFieldAndThePixelsBottomUp) {
    const BmpCase& c = GetParam();
    const Bitmap picture = testing::noise(c.width, c.height, c.format);
    TempDir dir;
    WritePictureFile(picture, dir.file("shot.bmp"), SavedKind::Bmp);
    const std::vector<std::uint8_t> file = testing::readFile(dir.file("shot.bmp"));

    ASSERT_EQ(file.size(), c.fileSize);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(little32(file, 2), c.fileSize);
    EXPECT_EQ(little16(file, 6), 0u);
    EXPECT_EQ(little16(file, 8), 0u);
    EXPECT_EQ(little32(file, 10), c.offBits);
    EXPECT_EQ(little32(file, 14), 40u);
    EXPECT_EQ(little32(file, 18), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(little32(file, 22), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(little16(file, 26), 1u);
    const bool bits16 = c.format == PixelFormat::Bit16;
    EXPECT_EQ(little16(file, 28), bits16 ? 16u : 24u);
    EXPECT_EQ(little32(file, 30), bits16 ? 3u : 0u);
    EXPECT_EQ(little32(file, 34), c.imageSize);
    for (std::size_t at : {38, 42, 46, 50}) {
        SCOPED_TRACE("at " + std::to_string(at));
        EXPECT_EQ(little32(file, at), 0u);
    }
    if (bits16) {
        EXPECT_EQ(little32(file, 54), 0xF800u);
        EXPECT_EQ(little32(file, 58), 0x07E0u);
        EXPECT_EQ(little32(file, 62), 0x001Fu);
    }
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            ASSERT_EQ(pixelInFile(file, x, y), picture.pixel(x, y)) << "pixel " << x << ", " << y;
        }
    }
    EXPECT_EQ(testing::encodedFile(SavedKind::Bmp, picture), file);
}

TEST_P(BmpFile, IsHandedOverAsThreeOrFourPieces) {
    const BmpCase& c = GetParam();
    std::vector<std::size_t> pieces;
    WriteBmp(testing::noise(c.width, c.height, c.format),
             [&](std::span<const std::uint8_t> piece) { pieces.push_back(piece.size()); });
    EXPECT_EQ(pieces, c.pieces);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BmpFile,
                         ::testing::Values(
                             // Rows of 6 pixel bytes and 2 padding bytes.
                             BmpCase{"TwoByTwo24", 2, 2, PixelFormat::Bit24, 70, 54, 16, {14, 40, 16}},
                             // Rows of 4 bytes without padding, three masks after the info header.
                             BmpCase{"TwoByTwo16", 2, 2, PixelFormat::Bit16, 74, 66, 8, {14, 40, 12, 8}},
                             // Rows of 6 pixel bytes and 2 padding bytes.
                             BmpCase{"ThreeByOne16", 3, 1, PixelFormat::Bit16, 74, 66, 8, {14, 40, 12, 8}},
                             // Rows of 15 pixel bytes and 1 padding byte; tall enough to show a flip.
                             BmpCase{"FiveByThree24", 5, 3, PixelFormat::Bit24, 102, 54, 48, {14, 40, 48}},
                             BmpCase{"PhoneScreen16",
                                     240,
                                     320,
                                     PixelFormat::Bit16,
                                     66 + 480 * 320,
                                     66,
                                     480 * 320,
                                     {14, 40, 12, 480 * 320}}),
                         [](const auto& row) { return std::string(row.param.name); });

void putLittle(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// The file as the writer made it before its rows were streamed: the headers, then a bottom-up copy of the
// bitmap's whole pixel memory, padding as the bitmap holds it.
std::vector<std::uint8_t> wholePictureFile(const Bitmap& picture) {
    const bool bits16 = picture.pixelFormat() == PixelFormat::Bit16;
    const std::uint32_t offBits = bits16 ? 66 : 54;
    const auto imageSize = static_cast<std::uint32_t>(picture.stride() * picture.height());
    std::vector<std::uint8_t> file{'B', 'M'};
    putLittle(file, offBits + imageSize, 4);
    putLittle(file, 0, 4);
    putLittle(file, offBits, 4);
    putLittle(file, 40, 4);
    putLittle(file, static_cast<std::uint32_t>(picture.width()), 4);
    putLittle(file, static_cast<std::uint32_t>(picture.height()), 4);
    putLittle(file, 1, 2);
    putLittle(file, static_cast<std::uint32_t>(picture.bitsPerPixel()), 2);
    putLittle(file, bits16 ? 3 : 0, 4);
    putLittle(file, imageSize, 4);
    file.insert(file.end(), 16, 0);  // resolutions and colour counts
    if (bits16) {
        putLittle(file, 0xF800, 4);
        putLittle(file, 0x07E0, 4);
        putLittle(file, 0x001F, 4);
    }
    for (int y = picture.height() - 1; y >= 0; --y) {
        file.insert(file.end(), picture.scanLine(y), picture.scanLine(y) + picture.stride());
    }
    return file;
}

struct StreamCase {
    PixelFormat format;
    int width;
    int height;
    int factor;
};

void PrintTo(const StreamCase& c, std::ostream* out) {
    *out << testing::CaseName((c.format == PixelFormat::Bit24 ? "Bit24 " : "Bit16 ") +
                              std::to_string(c.width) + "x" + std::to_string(c.height) + " times " +
                              std::to_string(c.factor));
}

class StreamedBmp : public ::testing::TestWithParam<StreamCase> {};

// The pixel rows go out in pieces of whole rows, each no larger than a bounded buffer (or one row), and the
// bytes are those of the whole enlarged picture written at once.
TEST_P(StreamedBmp, IsTheWholePictureFileInPiecesOfWholeRows) {
    const StreamCase& c = GetParam();
    const Bitmap picture = testing::noise(c.width, c.height, c.format);
    const Bitmap enlarged = EnlargeBitmap(picture, c.factor);
    const std::vector<std::uint8_t> expected = wholePictureFile(enlarged);
    const std::size_t headers = c.format == PixelFormat::Bit16 ? 3 : 2;

    std::vector<std::uint8_t> file;
    std::vector<std::size_t> pieces;
    WriteBmp(picture, c.factor, [&](std::span<const std::uint8_t> piece) {
        file.insert(file.end(), piece.begin(), piece.end());
        pieces.push_back(piece.size());
    });
    EXPECT_TRUE(file == expected) << file.size() << " bytes, " << expected.size() << " expected";
    ASSERT_GT(pieces.size(), headers);
    for (std::size_t i = headers; i < pieces.size(); ++i) {
        SCOPED_TRACE("piece " + std::to_string(i));
        EXPECT_EQ(pieces[i] % enlarged.stride(), 0u);
        EXPECT_LE(pieces[i], std::max(kBmpPieceBytes, enlarged.stride()));
    }
    if (c.factor == 1) {
        EXPECT_TRUE(testing::encodedFile(SavedKind::Bmp, picture) == expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FormatsSizesAndFactors, StreamedBmp,
    ::testing::Values(
        // Padded rows, in one piece.
        StreamCase{PixelFormat::Bit24, 5, 3, 1}, StreamCase{PixelFormat::Bit16, 3, 1, 1},
        StreamCase{PixelFormat::Bit24, 37, 3, 3}, StreamCase{PixelFormat::Bit16, 21, 5, 5},
        // More pixel bytes than one piece holds, with padding.
        StreamCase{PixelFormat::Bit24, 641, 600, 1}, StreamCase{PixelFormat::Bit16, 1001, 600, 1},
        StreamCase{PixelFormat::Bit24, 131, 160, 8}, StreamCase{PixelFormat::Bit16, 129, 160, 8},
        // Rows longer than a piece: one row a piece.
        StreamCase{PixelFormat::Bit24, 180001, 2, 2}, StreamCase{PixelFormat::Bit16, 180001, 2, 3}),
    ::testing::PrintToStringParamName());

TEST(WriteBmp, RefusesAPictureTooLargeForTheFileBeforeItsFirstByte) {
    // 40000 x 40000 pixels of 3 bytes take more than the 4 GB a BMP file can count.
    std::size_t handedOver = 0;
    EXPECT_THROW(WriteBmp(testing::noise(1, 1, PixelFormat::Bit24), 40000,
                          [&](std::span<const std::uint8_t> piece) { handedOver += piece.size(); }),
                 SnapwickError);
    EXPECT_EQ(handedOver, 0u);
}

}  // namespace
}  // namespace snapwick
