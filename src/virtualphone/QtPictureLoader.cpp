#include "virtualphone/QtPictureLoader.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace snapwick {

QImage FitPictureToDisplay(const QImage& picture, const QSize& display) {
    QImage fitted(display, QImage::Format_RGB888);
    fitted.fill(Qt::black);
    const QImage scaled = picture.scaled(display, Qt::KeepAspectRatio, Qt::SmoothTransformation);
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
    QImage picture(QFile::decodeName(QByteArray::fromStdString(request.path)));
    if (picture.isNull()) {
        error = "Cannot read the picture \"" + request.path + "\"";
        return std::nullopt;
    }
    if (request.fitWidth && request.fitHeight) {
        picture = FitPictureToDisplay(picture, QSize(*request.fitWidth, *request.fitHeight));
    }
    return ToRgbPicture(picture);
}

}  // namespace snapwick
