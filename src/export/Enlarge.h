#pragma once

#include <utility>

#include "capture/Bitmap.h"
#include "export/RgbRows.h"

namespace snapwick {

// The picture with every pixel made a factor × factor block of the same pixel, in the same pixel format:
// no smoothing, so the phone's pixels stay sharp at any size. Rows are built once and copied whole to the
// rows below; conversion picks the code that builds a row (the same bytes either way). std::invalid_argument
// for a factor below 1 or a size that an int cannot hold.
Bitmap EnlargeBitmap(const Bitmap& picture, int factor, RowConversion conversion = RowConversion::Fastest);

// Runs use on the picture enlarged by factor. At factor 1 use gets the picture itself: nothing is copied
// and nothing is built, so what comes out is exactly what the picture alone gives.
template <typename Use>
decltype(auto) WithEnlargement(const Bitmap& picture, int factor, Use&& use) {
    if (factor == 1) {
        return std::forward<Use>(use)(picture);
    }
    return std::forward<Use>(use)(EnlargeBitmap(picture, factor));
}

}  // namespace snapwick
