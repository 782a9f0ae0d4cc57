#pragma once

#include <QImage>
#include <QWidget>

#include "capture/Bitmap.h"

namespace snapwick {

// The image area of the main window: shows its own copy of a picture (a QImage's, shared until either side
// writes to it) in the format windows draw without converting (see CopyForScreen), pixels drawn sharp. By
// default the picture is scaled to touch the area's edges with the aspect ratio kept, and centred. With
// actual pixels on, each picture pixel is drawn as a block of factor x factor pixels of the screen device,
// whatever the desktop's scale, centred on whole device pixels. Empty until a picture is given.
class PictureView : public QWidget {
    Q_OBJECT
  public:
    explicit PictureView(QWidget* parent = nullptr);

    void setPicture(QImage picture);
    // Shows the bitmap, converted into the memory of the picture shown before wherever that has its size:
    // a live view does not lay out and fault in new memory for every frame.
    void showBitmap(const Bitmap& bitmap);
    const QImage& picture() const { return picture_; }
    // 0 scales the picture into the area; a factor from 1 draws it at that many device pixels a pixel.
    void setActualPixels(int factor);
    int actualPixels() const { return actualPixels_; }

    // The smallest area, in the widget's pixels, that shows a picture of the given size at `factor` device
    // pixels a pixel, on a device of `devicePixelRatio` device pixels a widget pixel. At a fractional ratio
    // the area's edge can fall inside a device pixel, so the area keeps one device pixel to spare.
    static QSize ActualPixelsArea(QSize picture, int factor, qreal devicePixelRatio);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void paintActualPixels(QPainter& painter) const;

    QImage picture_;
    int actualPixels_ = 0;
};

}  // namespace snapwick
