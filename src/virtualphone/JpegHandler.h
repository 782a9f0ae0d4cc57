#pragma once

#include <QIODevice>
#include <QImage>
#include <QImageIOHandler>

namespace snapwick {

// Reads JPEG files over libjpeg for Qt's image loading where Qt has no JPEG reader of its own (the static
// Qt of the Windows build), keeping the limits of Qt's readers: a picture above
// QImageReader::allocationLimit() is refused before its memory is taken, and data that libjpeg warns about
// (a file that ends early, corrupt data) fail the read instead of giving a picture filled in with grey.
class JpegHandler : public QImageIOHandler {
  public:
    // A JPEG file starts with the start-of-image marker and the next marker's first byte.
    static bool startsLikeJpeg(QIODevice* device);

    bool canRead() const override;
    bool read(QImage* image) override;
};

}  // namespace snapwick
