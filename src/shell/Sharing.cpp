#include "shell/Sharing.h"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>
#include <QWidget>
#include <vector>

#include "export/AutoName.h"
#include "export/PictureFile.h"
#include "export/SafeFile.h"
#include "shell/BitmapImage.h"

namespace snapwick {

namespace {

// The drag shows a small copy of the picture under the mouse.
constexpr int kDragPictureSize = 96;

std::vector<std::uint8_t> pngFileOf(const Bitmap& picture) {
    std::vector<std::uint8_t> file;
    WritePicture(picture, SavedKind::Png, AppendTo(file));
    return file;
}

std::unique_ptr<QMimeData> mimeDataOf(const Bitmap& picture, const std::vector<std::uint8_t>& png) {
    auto data = std::make_unique<QMimeData>();
    data->setData(QLatin1String(kPngMimeType),
                  QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())));
    data->setImageData(ToQImage(picture));
    return data;
}

}  // namespace

std::unique_ptr<QMimeData> PictureMimeData(const Bitmap& picture) {
    return mimeDataOf(picture, pngFileOf(picture));
}

std::unique_ptr<QMimeData> PictureDragData(const Bitmap& picture, const QString& folder, std::time_t moment) {
    const std::vector<std::uint8_t> png = pngFileOf(picture);
    const std::string path =
        FreeAutoOutputName(QFile::encodeName(folder).toStdString(), moment, ExtensionFor(SavedKind::Png));
    SafeFile file(path);
    file.write(png);
    file.commit();
    std::unique_ptr<QMimeData> data = mimeDataOf(picture, png);
    data->setUrls({QUrl::fromLocalFile(QFile::decodeName(path.c_str()))});
    return data;
}

void RunPictureDrag(QWidget* source, std::unique_ptr<QMimeData> data) {
    auto* drag = new QDrag(source);  // Qt deletes it once the drag is over
    const auto picture = qvariant_cast<QImage>(data->imageData());
    drag->setPixmap(QPixmap::fromImage(
        picture.scaled(kDragPictureSize, kDragPictureSize, Qt::KeepAspectRatio, Qt::FastTransformation)));
    drag->setMimeData(data.release());
    drag->exec(Qt::CopyAction);
}

DragStartWatch::DragStartWatch(QWidget* watched, std::function<bool()> mayStart, std::function<void()> start)
    : QObject(watched), mayStart_(std::move(mayStart)), start_(std::move(start)) {
    watched->installEventFilter(this);
}

bool DragStartWatch::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton) {
                pressedAt_ = press->position().toPoint();
            }
            break;
        }
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (pressedAt_ && (move->buttons() & Qt::LeftButton) &&
                (move->position().toPoint() - *pressedAt_).manhattanLength() >=
                    QApplication::startDragDistance()) {
                pressedAt_.reset();
                if (mayStart_()) {
                    start_();
                }
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            pressedAt_.reset();
            break;
        default:
            break;
    }
    return false;
}

}  // namespace snapwick
