#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "capture/Bitmap.h"
#include "export/RgbRows.h"

namespace snapwick {

// The picture with every pixel made a factor × factor block of the same pixel, in the same pixel format:
// no smoothing, so the phone's pixels stay sharp at any size. Rows are built once and copied whole to the
// rows below; conversion picks the code that builds a row (the same bytes either way). std::invalid_argument
// for a factor below 1 or a size that an int cannot hold.
Bitmap EnlargeBitmap(const Bitmap& picture, int factor, RowConversion conversion = RowConversion::Fastest);

// The rows of the picture enlarged by factor, each built when asked for, for writers that need no whole
// enlarged picture (a 4096 x 4096 picture at factor 8 takes 3 GB). Each row is byte for byte the same row of
// EnlargeBitmap's result, its zero padding included; at factor 1 it is the picture's own row as it stands.
// Throws as EnlargeBitmap does. The picture must outlive the rows.
class EnlargedRows {
  public:
    EnlargedRows(const Bitmap& picture, int factor, RowConversion conversion = RowConversion::Fastest);

    int width() const { return picture_.width() * factor_; }
    int height() const { return picture_.height() * factor_; }
    PixelFormat pixelFormat() const { return picture_.pixelFormat(); }
    std::size_t stride() const { return stride_; }

    // Puts row y of the enlarged picture, stride() bytes, at out.
    void copyRow(int y, std::uint8_t* out) const;

  private:
    const Bitmap& picture_;
    int factor_;
    RowConversion conversion_;
    std::size_t stride_;
};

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
