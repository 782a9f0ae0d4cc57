#include "export/BmpWriter.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "common/Errors.h"
#include "export/ByteOrder.h"
#include "export/Enlarge.h"

namespace snapwick {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kMasksSize = 12;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

// The pixel rows as the file holds them, the bottom row first, in pieces of whole rows: one buffer of at most
// kBmpPieceBytes (or one row) is filled and handed over in turn. Every byte is copied over, so the buffer is
// not cleared first.
void writeRowsBottomUp(const EnlargedRows& rows, const ByteSink& sink) {
    const std::size_t stride = rows.stride();
    const int rowsPerPiece = static_cast<int>(std::min<std::size_t>(
        std::max<std::size_t>(kBmpPieceBytes / stride, 1), static_cast<std::size_t>(rows.height())));
    const auto piece =
        std::make_unique_for_overwrite<std::uint8_t[]>(stride * static_cast<std::size_t>(rowsPerPiece));
    for (int y = rows.height() - 1; y >= 0;) {
        std::size_t filled = 0;
        for (int n = 0; n < rowsPerPiece && y >= 0; ++n, --y, filled += stride) {
            rows.copyRow(y, piece.get() + filled);
        }
        sink(std::span<const std::uint8_t>(piece.get(), filled));
    }
}

}  // namespace

void WriteBmp(const Bitmap& picture, const ByteSink& sink) {
    WriteBmp(picture, 1, sink);
}

void WriteBmp(const Bitmap& picture, int factor, const ByteSink& sink) {
    const EnlargedRows rows(picture, factor);
    if (picture.empty()) {
        return;
    }
    const bool bitFields = rows.pixelFormat() == PixelFormat::Bit16;
    const std::uint32_t offBits = kFileHeaderSize + kInfoHeaderSize + (bitFields ? kMasksSize : 0);
    const std::size_t imageSize = rows.stride() * static_cast<std::size_t>(rows.height());
    if (imageSize > std::numeric_limits<std::uint32_t>::max() - offBits) {
        throw SnapwickError("The picture is too large for a BMP file");
    }

    std::array<std::uint8_t, kFileHeaderSize> fileHeader{'B', 'M'};
    PutLittle32(&fileHeader[2], offBits + static_cast<std::uint32_t>(imageSize));
    PutLittle32(&fileHeader[10], offBits);

    std::array<std::uint8_t, kInfoHeaderSize> infoHeader{};
    PutLittle32(&infoHeader[0], kInfoHeaderSize);
    PutLittle32(&infoHeader[4], static_cast<std::uint32_t>(rows.width()));
    PutLittle32(&infoHeader[8], static_cast<std::uint32_t>(rows.height()));
    PutLittle16(&infoHeader[12], 1);
    PutLittle16(&infoHeader[14], static_cast<std::uint32_t>(picture.bitsPerPixel()));
    PutLittle32(&infoHeader[16], bitFields ? kBiBitfields : kBiRgb);
    PutLittle32(&infoHeader[20], static_cast<std::uint32_t>(imageSize));

    sink(fileHeader);
    sink(infoHeader);
    if (bitFields) {
        std::array<std::uint8_t, kMasksSize> masks{};
        PutLittle32(&masks[0], Bitmap::kRedMask);
        PutLittle32(&masks[4], Bitmap::kGreenMask);
        PutLittle32(&masks[8], Bitmap::kBlueMask);
        sink(masks);
    }
    writeRowsBottomUp(rows, sink);
}

}  // namespace snapwick
