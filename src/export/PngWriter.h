#pragma once

#include <cstdint>
#include <vector>

#include "capture/Bitmap.h"
#include "export/ByteSink.h"
#include "export/PngEncoding.h"

namespace snapwick {

// Raises SnapwickError for a picture that a PNG file cannot hold (width or height 0).
void CheckPngSize(const Bitmap& picture);

// A PNG file of the picture as 8-bit RGB: the signature, IHDR, the image data in IDAT chunks, IEND. Every row
// is Sub-filtered; the rows go through one zlib stream at level 7, cut into IDAT chunks of 65,535 bytes but
// the last. The sink gets the signature, then each chunk whole as soon as the stream has filled it.
void WritePng(const Bitmap& picture, const ByteSink& sink);

}  // namespace snapwick
