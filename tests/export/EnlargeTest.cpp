// Enlargement: each picture pixel becomes a block of identical pixels, in the bitmap and in every file kind.
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "Files.h"
#include "Pictures.h"
#include "PlainLibjpeg.h"
#include "export/Enlarge.h"
#include "export/FileKind.h"
#include "export/FileName.h"
#include "export/PictureFile.h"
#include "export/SaveDump.h"
#include "support/CaseName.h"

namespace snapwick {
namespace {

using testing::readFile;
using testing::TempDir;

// Whole bytes per pixel: 3 for a 24-bit picture, 2 for a 16-bit one.
std::size_t bytesPerPixel(const Bitmap& picture) {
    return static_cast<std::size_t>(picture.bitsPerPixel() / 8);
}

// The enlargement built the slow way, pixel by pixel: the bytes of pixel (x / factor, y / factor).
Bitmap enlargedPixelByPixel(const Bitmap& picture, int factor) {
    // The reference result, a bitmap factor times as wide and as tall in the source's format,
    // filled one pixel at a time without any row shortcuts.
    Bitmap enlarged(picture.width() * factor, picture.height() * factor, picture.pixelFormat());
    const std::size_t bytes = bytesPerPixel(picture);
    for (int y = 0; y < enlarged.height(); ++y) {
        for (int x = 0; x < enlarged.width(); ++x) {
            // Each enlarged pixel copies source pixel (x / factor, y / factor); at factor 3, pixel
            // (7, 4) takes the bytes of (2, 1).
            std::memcpy(enlarged.scanLine(y) + x * bytes, picture.scanLine(y / factor) + (x / factor) * bytes,
                        bytes);
        }
    }
    return enlarged;
}

// The enlargement as EnlargedRows hands it out row by row, into memory that starts out all ones, so that a
// byte the rows leave unwritten shows.
Bitmap enlargedRowByRow(const Bitmap& picture, int factor, RowConversion conversion) {
    const EnlargedRows rows(picture, factor, conversion);
    Bitmap enlarged(rows.width(), rows.height(), rows.pixelFormat());
    // copyRow writes one full stride, so the row memory it is given must be exactly that wide.
    EXPECT_EQ(rows.stride(), enlarged.stride());
    for (int y = 0; y < enlarged.height(); ++y) {
        // Each row starts as all 0xFF, so any byte copyRow skips, padding included, differs from
        // the reference and fails the comparison.
        std::memset(enlarged.scanLine(y), 0xFF, enlarged.stride());
        rows.copyRow(y, enlarged.scanLine(y));
    }
    return enlarged;
}

struct EnlargeCase {
    PixelFormat format;
    int width;
    int height;
    int factor;
};

void PrintTo(const EnlargeCase& c, std::ostream* out) {
    *out << testing::CaseName((c.format == PixelFormat::Bit24 ? "Bit24 " : "Bit16 ") +
                              std::to_string(c.width) + "x" + std::to_string(c.height) + " times " +
                              std::to_string(c.factor));
}

class Enlargement : public ::testing::TestWithParam<EnlargeCase> {
  protected:
    // Random pixels, so that a pixel taken from the wrong place shows.
    Bitmap picture() const { return testing::noise(GetParam().width, GetParam().height, GetParam().format); }
};

TEST_P(Enlargement, MakesEachPixelAFactorByFactorBlockInTheSameFormat) {
    const EnlargeCase& c = GetParam();
    const Bitmap source = picture();
    // Both row conversions must give the very same bytes, so the fast path cannot differ from the
    // portable one.
    for (const RowConversion conversion : {RowConversion::Portable, RowConversion::Fastest}) {
        SCOPED_TRACE(conversion == RowConversion::Portable ? "portable" : "fastest");
        const Bitmap enlarged = EnlargeBitmap(source, c.factor, conversion);
        EXPECT_EQ(enlarged.width(), c.width * c.factor);
        EXPECT_EQ(enlarged.height(), c.height * c.factor);
        EXPECT_EQ(enlarged.pixelFormat(), c.format);
        // Every byte, the zero padding at the end of each row included.
        EXPECT_TRUE(enlarged == enlargedPixelByPixel(source, c.factor));
    }
}

// The three file kinds, read back: BMP and PNG pixel for pixel, JPEG byte for byte against libjpeg given the
// enlarged pixels directly.
struct BmpPixels {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::vector<std::uint8_t> file;
    // The bytes of pixel (x, y), counting rows from the top.
    const std::uint8_t* at(int x, int y) const {
        // Rows are padded to a multiple of four bytes: width 5 at 24 bits is 120 bits, (120 + 31)
        // / 32 = 4 words, so 16 bytes.
        const std::size_t stride = ((static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32) * 4;
        // The offset of the pixel data sits little-endian in bytes 10 to 13 of the file header.
        const std::size_t offset = file[10] | file[11] << 8 | file[12] << 16 | file[13] << 24;
        // Rows are stored bottom-up, so the top row y = 0 lies in the last stored row, height - 1.
        return &file[offset + static_cast<std::size_t>(height - 1 - y) * stride + x * (bitsPerPixel / 8)];
    }
};

BmpPixels readBmp(const std::vector<std::uint8_t>& file) {
    const auto little32 = [&](std::size_t at) {
        return static_cast<int>(file.at(at) | file.at(at + 1) << 8 | file.at(at + 2) << 16 |
                                file.at(at + 3) << 24);
    };
    // Width at byte 18, height at 22 and bit count at 28 of the info header; the height is taken
    // as stored, so only bottom-up files with a positive height read correctly here.
    return {little32(18), little32(22), file.at(28) | file.at(29) << 8, file};
}

// The red, green, blue rows of a PNG that this program writes: one zlib stream over the IDAT chunks, every
// row Sub-filtered.
struct RgbRows {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Gathers the IHDR size and the data of every IDAT chunk, inflates it and undoes the Sub filter,
// giving top-down RGB rows.
RgbRows readPng(const std::vector<std::uint8_t>& file) {
    const auto big32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(file.at(at)) << 24 | file.at(at + 1) << 16 | file.at(at + 2) << 8 |
               file.at(at + 3);
    };
    RgbRows rows;
    std::vector<std::uint8_t> compressed;
    // Chunks start after the 8-byte signature; each has a 4-byte length, a 4-byte type, its data
    // and a 4-byte CRC, hence the step of 12 + length and the stop once fewer than 12 bytes
    // remain.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = big32(at);
        const std::string type(file.begin() + static_cast<long>(at) + 4,
                               file.begin() + static_cast<long>(at) + 8);
        if (type == "IHDR") {
            rows.width = static_cast<int>(big32(at + 8));
            rows.height = static_cast<int>(big32(at + 12));
        } else if (type == "IDAT") {
            // The zlib stream may be split over several IDAT chunks, so their data is joined in
            // order before inflating.
            compressed.insert(compressed.end(), file.begin() + static_cast<long>(at) + 8,
                              file.begin() + static_cast<long>(at + 8 + length));
        }
        at += 12 + length;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(rows.width) * 3;
    // Each row is one filter-type byte followed by 3 bytes a pixel.
    std::vector<std::uint8_t> filtered((rowBytes + 1) * static_cast<std::size_t>(rows.height));
    uLongf size = static_cast<uLongf>(filtered.size());
    EXPECT_EQ(uncompress(filtered.data(), &size, compressed.data(), static_cast<uLong>(compressed.size())),
              Z_OK);
    // The inflated size must match exactly, so a stream with rows missing shows.
    EXPECT_EQ(size, filtered.size());
    for (int y = 0; y < rows.height; ++y) {
        const std::uint8_t* row = &filtered[static_cast<std::size_t>(y) * (rowBytes + 1)];
        EXPECT_EQ(row[0], 1) << "row " << y << " is Sub-filtered";
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // The Sub filter stores each byte minus the same channel of the pixel to its left,
            // three bytes back and already decoded; the first pixel adds nothing. Filtered bytes
            // 10, 20, 30, 5, 5, 5 decode to 10, 20, 30, 15, 25, 35, wrapping modulo 256.
            const std::uint8_t left = i >= 3 ? rows.rgb[rows.rgb.size() - 3] : 0;
            rows.rgb.push_back(static_cast<std::uint8_t>(row[i + 1] + left));
        }
    }
    return rows;
}

std::vector<std::uint8_t> rgbOf(const Bitmap& picture) {
    // RGB triples in top-down, left-to-right order, the layout PlainLibjpeg is given below.
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const Bitmap::Rgb p = picture.pixel(x, y);
            rgb.insert(rgb.end(), {p.red, p.green, p.blue});
        }
    }
    return rgb;
}

TEST_P(Enlargement, ReachesEveryFileKindPixelForPixel) {
    const EnlargeCase& c = GetParam();
    const Bitmap source = picture();
    const int width = c.width * c.factor;
    const int height = c.height * c.factor;
    TempDir dir;
    for (const SavedKind kind : {SavedKind::Bmp, SavedKind::Jpeg, SavedKind::Png}) {
        // The file has no extension, so the kind passed in alone decides the format; each kind
        // overwrites the file of the one before.
        WritePictureFile(EnlargeBitmap(source, c.factor), dir.file("shot"), kind);
        const std::vector<std::uint8_t> file = readFile(dir.file("shot"));
        if (kind == SavedKind::Bmp) {
            SCOPED_TRACE("BMP");
            const BmpPixels bmp = readBmp(file);
            ASSERT_EQ(bmp.width, width);
            ASSERT_EQ(bmp.height, height);
            ASSERT_EQ(bmp.bitsPerPixel, source.bitsPerPixel());
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // BMP keeps the picture's own pixel bytes, so a 16-bit file is checked against
                    // the packed source bytes, not against expanded colours.
                    const std::uint8_t* want =
                        source.scanLine(y / c.factor) + (x / c.factor) * bytesPerPixel(source);
                    ASSERT_EQ(std::memcmp(bmp.at(x, y), want, bytesPerPixel(source)), 0) << x << ", " << y;
                }
            }
        } else if (kind == SavedKind::Png) {
            SCOPED_TRACE("PNG");
            const RgbRows png = readPng(file);
            ASSERT_EQ(png.width, width);
            ASSERT_EQ(png.height, height);
            ASSERT_EQ(png.rgb.size(), static_cast<std::size_t>(width) * height * 3);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // PNG holds 8-bit RGB, so it is checked against the source pixel as pixel()
                    // reports it.
                    const Bitmap::Rgb want = source.pixel(x / c.factor, y / c.factor);
                    const std::uint8_t* got = &png.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
                    ASSERT_EQ((Bitmap::Rgb{got[0], got[1], got[2]}), want) << x << ", " << y;
                }
            }
        } else {
            SCOPED_TRACE("JPEG");
            // JPEG is lossy, so instead of reading pixels back, the file must equal what plain
            // libjpeg makes from the enlarged pixels.
            const std::vector<std::uint8_t> rgb = rgbOf(enlargedPixelByPixel(source, c.factor));
            EXPECT_TRUE(file == testing::PlainLibjpeg(rgb.data(), width, height).copy());
        }
    }
}

// Both formats at widths and factors from a single pixel times 7 up to factor 12, so enlarged rows
// end at many different byte counts.
INSTANTIATE_TEST_SUITE_P(
    FormatsSizesAndFactors, Enlargement,
    ::testing::Values(EnlargeCase{PixelFormat::Bit24, 5, 3, 1}, EnlargeCase{PixelFormat::Bit24, 23, 3, 2},
                      EnlargeCase{PixelFormat::Bit24, 37, 3, 3}, EnlargeCase{PixelFormat::Bit24, 48, 64, 4},
                      EnlargeCase{PixelFormat::Bit24, 29, 2, 7}, EnlargeCase{PixelFormat::Bit24, 7, 2, 8},
                      EnlargeCase{PixelFormat::Bit24, 9, 2, 9}, EnlargeCase{PixelFormat::Bit16, 5, 3, 1},
                      EnlargeCase{PixelFormat::Bit16, 37, 3, 2}, EnlargeCase{PixelFormat::Bit16, 21, 3, 3},
                      EnlargeCase{PixelFormat::Bit16, 48, 64, 4}, EnlargeCase{PixelFormat::Bit16, 19, 2, 5},
                      EnlargeCase{PixelFormat::Bit16, 1, 1, 7}, EnlargeCase{PixelFormat::Bit16, 11, 3, 8},
                      EnlargeCase{PixelFormat::Bit16, 6, 2, 12}),
    ::testing::PrintToStringParamName());

// Rows of every width up to a few 16-byte periods of the shuffling code, at every factor, so that the rows
// end at every place within a period and the code's last steps and the pixel-by-pixel end all show; the
// whole enlarged picture and its rows one at a time alike.
TEST(EnlargeBitmap, GivesTheSameBytesForEveryWidthAndFactorWhicheverCodeBuildsTheRows) {
    for (const PixelFormat format : {PixelFormat::Bit24, PixelFormat::Bit16}) {
        for (int width = 1; width <= 70; ++width) {
            // Two rows are enough to show a row taken from the wrong place.
            const Bitmap source = testing::noise(width, 2, format, static_cast<unsigned>(width));
            for (int factor = 1; factor <= 9; ++factor) {
                SCOPED_TRACE((format == PixelFormat::Bit24 ? "24 bits, width " : "16 bits, width ") +
                             std::to_string(width) + ", factor " + std::to_string(factor));
                const Bitmap expected = enlargedPixelByPixel(source, factor);
                for (const RowConversion conversion : {RowConversion::Portable, RowConversion::Fastest}) {
                    // The whole enlarged picture and the one built row by row through EnlargedRows
                    // must both equal the pixel-by-pixel reference.
                    ASSERT_TRUE(EnlargeBitmap(source, factor, conversion) == expected);
                    ASSERT_TRUE(enlargedRowByRow(source, factor, conversion) == expected);
                }
            }
        }
    }
}

TEST(EnlargeBitmap, RefusesAFactorBelowOneAndASizeTooLargeToHold) {
    const Bitmap picture = testing::gradient(4, 3, PixelFormat::Bit24);
    // Factors below one are refused by the whole-picture form and, below, by the row-by-row form
    // alike.
    EXPECT_THROW(EnlargeBitmap(picture, 0), std::invalid_argument);
    EXPECT_THROW(EnlargeBitmap(picture, -2), std::invalid_argument);
    // Width 4 times INT_MAX / 3 is larger than INT_MAX, so the enlarged size cannot be held in an
    // int.
    EXPECT_THROW(EnlargeBitmap(picture, INT_MAX / 3), std::invalid_argument);
    EXPECT_THROW(EnlargedRows(picture, 0), std::invalid_argument);
    EXPECT_THROW(EnlargedRows(picture, INT_MAX / 3), std::invalid_argument);
}

TEST(EnlargeBitmap, KeepsAPictureWithoutPixelsEmpty) {
    // A width of zero still multiplies the height, 5 times 3 giving 15, and keeps the format.
    const Bitmap enlarged = EnlargeBitmap(Bitmap(0, 5, PixelFormat::Bit16), 3);
    EXPECT_TRUE(enlarged.empty());
    EXPECT_EQ(enlarged.height(), 15);
    EXPECT_EQ(enlarged.pixelFormat(), PixelFormat::Bit16);
}

TEST(WithEnlargement, HandsOverThePictureItselfAtFactorOneAndAnEnlargementOtherwise) {
    const Bitmap picture = testing::gradient(6, 4, PixelFormat::Bit16);
    const Bitmap* given = nullptr;
    // At factor 1 the callback gets the very object passed in, not a copy.
    WithEnlargement(picture, 1, [&](const Bitmap& used) { given = &used; });
    EXPECT_EQ(given, &picture);

    // WithEnlargement returns what the callback returns, here a copy of the enlarged bitmap, which
    // must equal the reference.
    const Bitmap twice = WithEnlargement(picture, 2, [&](const Bitmap& used) {
        EXPECT_NE(&used, &picture);
        return used;
    });
    EXPECT_TRUE(twice == enlargedPixelByPixel(picture, 2));
}

}  // namespace
}  // namespace snapwick
