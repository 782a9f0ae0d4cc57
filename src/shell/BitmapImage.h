#pragma once

#include <QImage>

#include "capture/Bitmap.h"

namespace snapwick {

// A copy of the bitmap as a QImage of the same depth: 24-bit bitmaps become Format_BGR888, 16-bit ones
// Format_RGB16 (5-6-5), pixel for pixel.
QImage ToQImage(const Bitmap& bitmap);

// The bitmap as a window draws it without converting: Format_RGB32, the format of the windows' backing
// stores, with 5-6-5 pixels widened by bit replication as Qt widens them. Drawing a 240 x 320 picture of
// either depth took 0.2 ms against 0.01 ms in this format, every frame of a live view. Written over the
// pixels of `image` where it is already an RGB32 image of the bitmap's size sharing them with no other
// image, else into a new one.
void CopyForScreen(const Bitmap& bitmap, QImage& image);

}  // namespace snapwick
