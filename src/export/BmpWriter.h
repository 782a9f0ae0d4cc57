#pragma once

#include <cstdint>
#include <vector>

#include "capture/Bitmap.h"
#include "export/ByteSink.h"

namespace snapwick {

// A Windows bitmap file of the picture in its own pixel format: 24 bits, or 16 bits with the 5-6-5
// bit-field masks; rows bottom-up, each padded to 4 bytes. The sink gets the file header (14 bytes), the
// info header (40 bytes), for 16 bits the three masks (12 bytes), then the whole pixel block. A picture
// without pixels gives no bytes at all.
void WriteBmp(const Bitmap& picture, const ByteSink& sink);

}  // namespace snapwick
