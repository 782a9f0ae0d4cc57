#include "shell/PictureView.h"

#include <QPainter>

#include "shell/PictureFit.h"

namespace snapwick {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {}

void PictureView::setPicture(const QImage& picture) {
    picture_ = picture.copy();
    update();
}

void PictureView::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) {
        return;
    }
    const PictureRect fit = FitPicture(picture_.width(), picture_.height(), width(), height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(fit.x, fit.y, fit.width, fit.height), picture_);
}

}  // namespace snapwick
