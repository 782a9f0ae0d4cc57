#pragma once

#include <cstdint>

#include "capture/Bitmap.h"

namespace snapwick {

// Which code converts rows: the plain loops, or the fastest this processor runs (the same bytes).
enum class RowConversion { Portable, Fastest };

// Row y of the picture as red, green and blue bytes, 3 × width of them; 5-6-5 pixels widen by bit
// replication, so black stays 0 and white becomes 255.
void ReadRgbRow(const Bitmap& picture, int y, std::uint8_t* rgb,
                RowConversion conversion = RowConversion::Fastest);

}  // namespace snapwick
