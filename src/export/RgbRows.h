#pragma once

#include <cstdint>

#include "capture/Bitmap.h"

namespace snapwick {

// Row y of the picture as red, green and blue bytes, 3 × width of them; 5-6-5 pixels widen by bit
// replication, so black stays 0 and white becomes 255.
void ReadRgbRow(const Bitmap& picture, int y, std::uint8_t* rgb);

}  // namespace snapwick
