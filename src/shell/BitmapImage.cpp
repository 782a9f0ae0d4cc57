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

void rgbRow24(const std::uint8_t* in, QRgb* out, int width) {
    for (int x = 0; x < width; ++x, in += 3) {
        out[x] = qRgb(in[2], in[1], in[0]);
    }
}

void rgbRow16(const std::uint8_t* in, QRgb* out, int width) {
    for (int x = 0; x < width; ++x, in += 2) {
        const unsigned value = in[0] | in[1] << 8;
        out[x] = qRgb(widen5(value >> 11), widen6(value >> 5 & 0x3F), widen5(value & 0x1F));
    }
}

}  // namespace

QImage ToQImage(const Bitmap& bitmap) {
    if (bitmap.empty()) {
        return {};
    }
    QImage image(bitmap.width(), bitmap.height(), imageFormat(bitmap));
    if (image.format() == QImage::Format_BGR888) {
        copy24(bitmap, image);
    } else {
        copy16(bitmap, image);
    }
    return image;
}

void CopyForScreen(const Bitmap& bitmap, QImage& image) {
    if (bitmap.empty()) {
        image = QImage();
        return;
    }
    if (image.size() != QSize(bitmap.width(), bitmap.height()) || image.format() != QImage::Format_RGB32 ||
        !image.isDetached()) {
        image = QImage(bitmap.width(), bitmap.height(), QImage::Format_RGB32);
    }
    const auto convertRow = bitmap.pixelFormat() == PixelFormat::Bit24 ? rgbRow24 : rgbRow16;
    for (int y = 0; y < bitmap.height(); ++y) {
        convertRow(bitmap.scanLine(y), reinterpret_cast<QRgb*>(image.scanLine(y)), bitmap.width());
    }
}

}  // namespace snapwick
