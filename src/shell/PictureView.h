#pragma once

#include <QImage>
#include <QWidget>

namespace snapwick {

// The image area of the main window: shows its own copy of a picture, scaled to touch the area's edges with
// the aspect ratio kept and centred, pixels drawn sharp. Empty until a picture is given.
class PictureView : public QWidget {
    Q_OBJECT
  public:
    explicit PictureView(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage picture_;
};

}  // namespace snapwick
