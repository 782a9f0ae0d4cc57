#pragma once

#include <QImage>

#include "capture/Bitmap.h"

namespace snapwick {

// A copy of the bitmap as a QImage of the same depth: 24-bit bitmaps become Format_BGR888, 16-bit ones
// Format_RGB16 (5-6-5), pixel for pixel.
QImage ToQImage(const Bitmap& bitmap);

// The same copy into `image`, written over its pixels where it has the bitmap's size and format and shares
// them with no other image, else into a new one.
void CopyIntoQImage(const Bitmap& bitmap, QImage& image);

}  // namespace snapwick
