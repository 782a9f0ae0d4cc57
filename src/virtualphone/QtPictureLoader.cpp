#include "virtualphone/QtPictureLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/OpenFlags.h"

namespace snapwick {

namespace {

// A FIFO opens at once instead of waiting for a writer, so that it can be refused; a regular file reads as
// it would without the flag. Windows opens a pipe without waiting anyway.
#ifdef O_NONBLOCK
constexpr int kNoWaitForWriter = O_NONBLOCK;
#else
constexpr int kNoWaitForWriter = 0;
#endif

// Qt's readers decode no picture above 256 MB, and a picture file is rarely larger than its decoded picture:
// a larger file is refused before a byte of it is read, and one that grows while being read stops there.
constexpr qsizetype kMaxPictureFileBytes = qsizetype{256} * 1024 * 1024;
const char* const kTooLargeReason = "larger than 256 MiB";

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Up to limit bytes of the open file, and one more when there are more; nullopt with the system's reason
// when it cannot be read.
std::optional<QByteArray> readAtMost(int fd, qsizetype limit, std::string& reason) {
    QByteArray bytes;
    std::array<char, 64 * 1024> block{};
    while (bytes.size() <= limit) {
        const auto wanted =
            static_cast<unsigned>(std::min<qsizetype>(block.size(), limit + 1 - bytes.size()));
        const auto got = ::read(fd, block.data(), wanted);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            reason = std::strerror(errno);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        bytes.append(block.data(), static_cast<qsizetype>(got));
    }
    return bytes;
}

// The whole file, named by the bytes the user gave; nullopt with the reason when it cannot be read. Only a
// regular file of at most kMaxPictureFileBytes is read: a device such as /dev/zero would grow without end,
// and a FIFO would keep the program waiting for a writer.
std::optional<QByteArray> readWholeFile(const std::string& path, std::string& reason) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | kBinary | kCloseOnExec | kNoWaitForWriter));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        return std::nullopt;
    }
    if (info.st_size > kMaxPictureFileBytes) {
        reason = kTooLargeReason;
        return std::nullopt;
    }
    std::optional<QByteArray> bytes = readAtMost(file.get(), kMaxPictureFileBytes, reason);
    if (bytes && bytes->size() > kMaxPictureFileBytes) {
        reason = kTooLargeReason;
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
