#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/Bitmap.h"
#include "export/ByteSink.h"

namespace snapwick {

// The most pixel bytes the BMP writer hands over in one piece, unless a single row is longer.
inline constexpr std::size_t kBmpPieceBytes = std::size_t{1} << 20;

// A Windows bitmap file of the picture in its own pixel format: 24 bits, or 16 bits with the 5-6-5
// bit-field masks; rows bottom-up, each padded to 4 bytes. The sink gets the file header (14 bytes), the
// info header (40 bytes), for 16 bits the three masks (12 bytes), then the pixel rows bottom-up in pieces
// of whole rows, each at most kBmpPieceBytes or one row: the pixels of a phone's display go in one piece,
// and a picture of any size needs no copy of itself. A picture without pixels gives no bytes at all.
// SnapwickError for a picture too large for a BMP file, before the first byte.
void WriteBmp(const Bitmap& picture, const ByteSink& sink);

// The same file of the picture enlarged factor times (EnlargeBitmap), each row built as it is written, so
// the enlarged picture never exists whole. std::invalid_argument, before the first byte, where
// EnlargeBitmap would throw it.
void WriteBmp(const Bitmap& picture, int factor, const ByteSink& sink);

}  // namespace snapwick
