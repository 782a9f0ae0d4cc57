// The JPEG reader that Qt's image loading uses where Qt has none of its own, on JPEG files from the program's
// own writer (real libjpeg): whole, cut short, declaring a huge size, and beyond Qt's allocation limit.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <cstdlib>
#include <optional>
#include <vector>

#include "export/JpegWriter.h"
#include "export/Pictures.h"
#include "virtualphone/JpegHandler.h"

namespace snapwick {
namespace {

QByteArray jpegOf(int width, int height) {
    const std::vector<std::uint8_t> file = EncodeJpeg(testing::gradient(width, height, PixelFormat::Bit24));
    return {reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size())};
}

// The file with the size its frame header declares changed; the picture data stay as they were.
QByteArray declaringSize(QByteArray jpeg, int width, int height) {
    // SOF0, then its length (2 bytes), the sample precision (1), the height and the width (2 each,
    // big-endian).
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GE(frame, 0);
    jpeg[frame + 5] = static_cast<char>(height >> 8);
    jpeg[frame + 6] = static_cast<char>(height & 0xFF);
    jpeg[frame + 7] = static_cast<char>(width >> 8);
    jpeg[frame + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

std::optional<QImage> readThroughHandler(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    JpegHandler handler;
    handler.setDevice(&buffer);
    QImage picture;
    if (!handler.read(&picture)) {
        return std::nullopt;
    }
    return picture;
}

// Qt's allocation limit in megabytes for the time of a test.
class AllocationLimit {
  public:
    explicit AllocationLimit(int megabytes) : before_(QImageReader::allocationLimit()) {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(before_); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

  private:
    int before_;
};

TEST(JpegHandler, ReadsAWholeFileAsQtsOwnReaderDoes) {
    const QByteArray jpeg = jpegOf(64, 48);
    const std::optional<QImage> picture = readThroughHandler(jpeg);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->size(), QSize(64, 48));
    EXPECT_EQ(picture->format(), QImage::Format_RGB32);
    // Quality 100 keeps each channel within a few steps of the gradient written.
    const Bitmap written = testing::gradient(64, 48, PixelFormat::Bit24);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const QRgb got = picture->pixel(x, y);
            const Bitmap::Rgb want = written.pixel(x, y);
            ASSERT_LE(std::abs(qRed(got) - want.red) + std::abs(qGreen(got) - want.green) +
                          std::abs(qBlue(got) - want.blue),
                      12)
                << x << ", " << y;
        }
    }
    if (QImageReader::supportedImageFormats().contains("jpeg")) {
        // Where Qt has a JPEG reader of its own (Linux), the same pixels come out of both.
        EXPECT_EQ(*picture, QImage::fromData(jpeg, "jpeg"));
    }
}

struct RefusedCase {
    const char* name;
    QByteArray bytes;
    int limitMegabytes;
};

TEST(JpegHandler, RefusesWhatQtsLimitsAndLibjpegsWarningsRuleOut) {
    const QByteArray whole = jpegOf(64, 48);
    const RefusedCase cases[] = {
        // libjpeg warns that the data end early and would fill the rest in.
        {"cut short", whole.left(whole.size() / 2), 256},
        // 16000 x 16000 pixels of 4 bytes, about 1 GB, declared by a file of a few kilobytes.
        {"declaring 16000 x 16000", declaringSize(whole, 16000, 16000), 256},
        // 4 MB of pixels, a whole file otherwise read as it is, below.
        {"above the limit", jpegOf(1024, 1024), 3},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AllocationLimit limit(c.limitMegabytes);
        EXPECT_FALSE(readThroughHandler(c.bytes));
    }
    const AllocationLimit room(5);
    EXPECT_TRUE(readThroughHandler(jpegOf(1024, 1024)));
}

}  // namespace
}  // namespace snapwick
