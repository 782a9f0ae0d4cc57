#include "export/RgbRows.h"

namespace snapwick {

void ReadRgbRow(const Bitmap& picture, int y, std::uint8_t* rgb) {
    const std::uint8_t* source = picture.ScanLine(y);
    const int width = picture.width();
    if (picture.pixelFormat() == PixelFormat::Bit24) {
        for (int x = 0; x < width; ++x, source += 3, rgb += 3) {
            rgb[0] = source[2];
            rgb[1] = source[1];
            rgb[2] = source[0];
        }
        return;
    }
    for (int x = 0; x < width; ++x, source += 2, rgb += 3) {
        const unsigned value = source[0] | source[1] << 8;
        rgb[0] = widen5(value >> 11);
        rgb[1] = widen6(value >> 5 & 0x3F);
        rgb[2] = widen5(value & 0x1F);
    }
}

}  // namespace snapwick
