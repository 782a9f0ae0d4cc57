#pragma once

#include <QMimeData>
#include <QObject>
#include <QPoint>
#include <QString>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

#include "capture/Bitmap.h"

class QWidget;

namespace snapwick {

inline constexpr const char* kPngMimeType = "image/png";

// What Copy puts on the clipboard: the bytes of the picture's PNG file, as Save Dump writes it, under
// image/png, and the picture itself as an image, which Qt also offers in the platform's own bitmap types.
std::unique_ptr<QMimeData> PictureMimeData(const Bitmap& picture);

// What a drag of the picture carries: the same, and the PNG file written into the folder under the
// automatic name for the moment (snapwick-YYYYMMDD-HHMMSS.png, never replacing a file), given as its address
// (text/uri-list). Throws as Save Dump does when the file cannot be written.
std::unique_ptr<QMimeData> PictureDragData(const Bitmap& picture, const QString& folder, std::time_t moment);

// Runs the drag of the picture out of the window with its data, until it is dropped or given up.
using PictureDragRunner = std::function<void(QWidget* source, std::unique_ptr<QMimeData> data)>;
void RunPictureDrag(QWidget* source, std::unique_ptr<QMimeData> data);

// Watches a widget for the start of a drag: the left button pressed on it and the mouse moved from there by
// the platform's drag distance or more while it is held. Then, if the drag may start, it starts once.
class DragStartWatch : public QObject {
  public:
    DragStartWatch(QWidget* watched, std::function<bool()> mayStart, std::function<void()> start);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<bool()> mayStart_;
    std::function<void()> start_;
    std::optional<QPoint> pressedAt_;
};

}  // namespace snapwick
