#include "shell/BitmapImage.h"

#include <cstring>

namespace snapwick {

namespace {

QImage::Format imageFormat(const Bitmap& bitmap) {
    return bitmap.pixelFormat() == PixelFormat::Bit24 ? QImage::Format_BGR888 : QImage::Format_RGB16;
}

void copy24(const Bitmap& bitmap, QImage& image) {
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap.width()) * 3;
    for (int y = 0; y < bitmap.height(); ++y) {
        std::memcpy(image.scanLine(y), bitmap.scanLine(y), rowBytes);
    }
}

// The bitmap's words are little-endian whatever the host is; QImage wants them in host order.
void copy16(const Bitmap& bitmap, QImage& image) {
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* in = bitmap.scanLine(y);
        auto* out = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x, in += 2) {
            out[x] = static_cast<quint16>(in[0] | in[1] << 8);
        }
    }
}

}  // namespace

QImage ToQImage(const Bitmap& bitmap) {
    QImage image;
    CopyIntoQImage(bitmap, image);
    return image;
}

void CopyIntoQImage(const Bitmap& bitmap, QImage& image) {
    if (bitmap.empty()) {
        image = QImage();
        return;
    }
    const QImage::Format format = imageFormat(bitmap);
    if (image.size() != QSize(bitmap.width(), bitmap.height()) || image.format() != format ||
        !image.isDetached()) {
        image = QImage(bitmap.width(), bitmap.height(), format);
    }
    if (format == QImage::Format_BGR888) {
        copy24(bitmap, image);
    } else {
        copy16(bitmap, image);
    }
}

}  // namespace snapwick
