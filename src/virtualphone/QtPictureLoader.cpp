#include "virtualphone/QtPictureLoader.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace snapwick {

namespace {

// The whole file, named by the bytes the user gave; nullopt with the system's reason when it cannot be read.
std::optional<QByteArray> readWholeFile(const std::string& path, std::string& reason) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    QByteArray bytes;
    std::array<char, 64 * 1024> block{};
    for (std::size_t got = 0; (got = std::fread(block.data(), 1, block.size(), file.get())) > 0;) {
        bytes.append(block.data(), static_cast<qsizetype>(got));
    }
    if (std::ferror(file.get())) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    return bytes;
}

std::int64_t littleEndian(const QByteArray& bytes, qsizetype at, int size) {
    std::int64_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

// Whether the file ends before the picture it begins does. Qt's PNG decoder fails on such a file, but its
// JPEG and BMP decoders fill in the missing part without a word.
// Whether a chunk of a PNG file claims more bytes than the file holds after it. Qt's reader would have the
// PNG library allocate and clear what a damaged length claims, up to gigabytes, before it finds the end.
bool pngChunkRunsPastTheEnd(const QByteArray& bytes) {
    constexpr qsizetype kSignatureSize = 8;
    constexpr qsizetype kChunkFrameSize = 12;  // length, type and CRC
    qsizetype at = kSignatureSize;
    while (at + kChunkFrameSize <= bytes.size()) {
        std::int64_t length = 0;
        for (int i = 0; i < 4; ++i) {
            length = length << 8 | static_cast<std::uint8_t>(bytes[at + i]);
        }
        if (length > bytes.size() - at - kChunkFrameSize) {
            return true;
        }
        if (bytes.mid(at + 4, 4) == "IEND") {
            return false;
        }
        at += kChunkFrameSize + length;
    }
    return at != bytes.size();
}

bool endsBeforeThePicture(const QByteArray& bytes, const QByteArray& format) {
    if (format == "png") {
        return !bytes.contains("IEND") || pngChunkRunsPastTheEnd(bytes);
    }
    if (format == "jpeg") {
        // A scan, and after the last scan the end-of-image marker.
        const qsizetype lastScan = bytes.lastIndexOf("\xFF\xDA");
        return lastScan < 0 || bytes.lastIndexOf("\xFF\xD9") < lastScan;
    }
    constexpr qsizetype kBmpHeaders = 54;
    if (format != "bmp" || bytes.size() < kBmpHeaders || littleEndian(bytes, 14, 4) < 40) {
        return false;
    }
    const std::int64_t compression = littleEndian(bytes, 30, 4);
    if (compression != 0 && compression != 3) {
        return false;  // run-length rows, whose end only decoding finds
    }
    // Uncompressed rows: width, height and bits per pixel give where the pixels end.
    const std::int64_t width = static_cast<std::int32_t>(littleEndian(bytes, 18, 4));
    const std::int64_t height = static_cast<std::int32_t>(littleEndian(bytes, 22, 4));
    const std::int64_t stride = (width * littleEndian(bytes, 28, 2) + 31) / 32 * 4;
    const std::int64_t room = bytes.size() - littleEndian(bytes, 10, 4);
    return stride > 0 && (room < 0 || std::abs(height) > room / stride);
}

// The picture in the file named by the bytes the user gave, or why there is none: the system's reason,
// "not a picture", "truncated" or "damaged".
std::optional<QImage> readPicture(const std::string& path, std::string& reason) {
    std::optional<QByteArray> bytes = readWholeFile(path, reason);
    if (!bytes) {
        return std::nullopt;
    }
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();  // found from the content, which reading uses up
    if (format == "png" && pngChunkRunsPastTheEnd(*bytes)) {
        reason = "truncated";
        return std::nullopt;
    }
    QImage picture;
    const bool read = reader.read(&picture);
    if (reader.error() == QImageReader::UnsupportedFormatError) {
        reason = "not a picture";
    } else if (endsBeforeThePicture(*bytes, format)) {
        reason = "truncated";
    } else if (!read) {
        reason = "damaged";
    } else {
        return picture;
    }
    return std::nullopt;
}

}  // namespace

QImage FitPictureToDisplay(const QImage& picture, const QSize& display) {
    QImage fitted(display, QImage::Format_RGB888);
    fitted.fill(Qt::black);
    // Qt's painter looks the colours of an indexed picture up unchecked, and its BMP reader can leave indices
    // past the table (run-length pictures that skip pixels): the conversion clamps them first.
    const QImage colours =
        picture.colorCount() > 0 ? picture.convertToFormat(QImage::Format_ARGB32) : picture;
    const QImage scaled = colours.scaled(display, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&fitted);
    painter.drawImage((display.width() - scaled.width()) / 2, (display.height() - scaled.height()) / 2,
                      scaled);
    return fitted;
}

RgbPicture ToRgbPicture(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    RgbPicture picture{rgb.width(), rgb.height(), {}};
    picture.pixels.reserve(static_cast<std::size_t>(rgb.width()) * static_cast<std::size_t>(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x, row += 3) {
            picture.pixels.push_back(Bitmap::Rgb{row[0], row[1], row[2]});
        }
    }
    return picture;
}

std::optional<RgbPicture> LoadPictureWithQt(const PictureRequest& request, std::string& error) {
    std::string reason;
    std::optional<QImage> picture = readPicture(request.path, reason);
    if (!picture) {
        error = "Cannot read virtual picture \"" + request.path + "\": " + reason;
        return std::nullopt;
    }
    if (request.fitWidth && request.fitHeight) {
        picture = FitPictureToDisplay(*picture, QSize(*request.fitWidth, *request.fitHeight));
    }
    return ToRgbPicture(*picture);
}

}  // namespace snapwick
