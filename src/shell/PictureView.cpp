#include "shell/PictureView.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "shell/BitmapImage.h"
#include "shell/PictureFit.h"

namespace snapwick {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    // Filled with the window's own background, the view hides everything behind it, so a new picture
    // repaints the view alone: not the group box around it, whose frame and title a live view would
    // otherwise draw again for every frame.
    setAutoFillBackground(true);
}

void PictureView::setPicture(QImage picture) {
    picture_ = std::move(picture).convertToFormat(QImage::Format_RGB32);
    update();
}

void PictureView::showBitmap(const Bitmap& bitmap) {
    CopyForScreen(bitmap, picture_);
    update();
}

void PictureView::setActualPixels(int factor) {
    actualPixels_ = factor;
    update();
}

QSize PictureView::ActualPixelsArea(QSize picture, int factor, qreal devicePixelRatio) {
    const qreal spare = devicePixelRatio == std::floor(devicePixelRatio) ? 0.0 : 1.0;
    const auto side = [&](int pixels) {
        return static_cast<int>(std::ceil((pixels * factor + spare) / devicePixelRatio));
    };
    return {side(picture.width()), side(picture.height())};
}

void PictureView::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (actualPixels_ > 0) {
        paintActualPixels(painter);
        return;
    }
    const PictureRect fit = FitPicture(picture_.width(), picture_.height(), width(), height());
    painter.drawImage(QRect(fit.x, fit.y, fit.width, fit.height), picture_);
}

// Drawn in device pixels from the view's top left on the device, which a fractional scale can put inside a
// device pixel: the picture starts at the next whole one.
void PictureView::paintActualPixels(QPainter& painter) const {
    const qreal ratio = devicePixelRatioF();
    const QPointF origin = painter.deviceTransform().map(QPointF(0, 0));
    const QSizeF room = QSizeF(size()) * ratio;
    const QSizeF drawn = QSizeF(picture_.size() * actualPixels_);
    const auto start = [](qreal at, qreal roomSide, qreal drawnSide) {
        // Rounding noise must not push a whole position to the next pixel.
        constexpr qreal kNoise = 1e-6;
        const qreal toWhole = std::max(0.0, std::ceil(at - kNoise) - at);
        return toWhole + std::floor((roomSide - drawnSide - toWhole) / 2);
    };
    painter.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio), true);
    painter.drawImage(QRectF(QPointF(start(origin.x(), room.width(), drawn.width()),
                                     start(origin.y(), room.height(), drawn.height())),
                             drawn),
                      picture_);
}

}  // namespace snapwick
