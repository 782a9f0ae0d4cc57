// The main window's ways of sharing the picture: Edit > Copy and Quick Save, Settings > Enlargement, and
// dragging the picture out of the window. They come after the window's own menus and items.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QStandardPaths>
#include <ctime>

#include "common/Errors.h"
#include "export/Enlarge.h"
#include "shell/MainWindow.h"
#include "shell/SnapwickApplication.h"

namespace snapwick {

void MainWindow::addSharing() {
    buildSharingMenus();
    connect(copyAction, &QAction::triggered, this, &MainWindow::copyPicture);
    connect(quickSaveAction, &QAction::triggered, this, &MainWindow::quickSave);
    new DragStartWatch(
        pictureView, [this] { return dumpBitmap_ && copyAction->isEnabled(); },
        [this] { startPictureDrag(); });
    savedNoticeTimer_.setSingleShot(true);
    savedNoticeTimer_.setInterval(kSavedNoticeMilliseconds);
    connect(&savedNoticeTimer_, &QTimer::timeout, this, [this] { setWindowTitle(plainTitle()); });
}

void MainWindow::buildSharingMenus() {
    editMenu = insertMenu("editMenu", QStringLiteral("&Edit"));
    copyAction = editMenu->addAction(QStringLiteral("&Copy"));
    copyAction->setObjectName(QStringLiteral("copyAction"));
    copyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    quickSaveAction = editMenu->addAction(QStringLiteral("&Quick Save"));
    quickSaveAction->setObjectName(QStringLiteral("quickSaveAction"));
    quickSaveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // Quick Save's tip names the whole path of the last file it wrote.
    editMenu->setToolTipsVisible(true);
    // Like Save Dump, they wait for the first complete picture.
    copyAction->setEnabled(false);
    quickSaveAction->setEnabled(false);

    enlargementMenu = settingsMenu->addMenu(QStringLiteral("&Enlargement"));
    enlargementMenu->setObjectName(QStringLiteral("enlargementMenu"));
    enlargementGroup = new QActionGroup(enlargementMenu);
    enlargementGroup->setExclusive(true);
    for (int factor = 1; factor <= kMaxEnlargement; ++factor) {
        QAction* size = enlargementMenu->addAction(QStringLiteral("&%1x").arg(factor));
        size->setObjectName(QStringLiteral("Enlarge%1x").arg(factor));
        size->setCheckable(true);
        size->setChecked(factor == 1);
        size->setData(factor);
        enlargementGroup->addAction(size);
    }
}

void MainWindow::enableSharing() {
    copyAction->setEnabled(true);
    quickSaveAction->setEnabled(true);
}

int MainWindow::enlargement() const {
    return enlargementGroup->checkedAction()->data().toInt();
}

void MainWindow::copyPicture() {
    if (!dumpBitmap_) {
        return;
    }
    runCommand(std::function<void()>([this] {
        WithEnlargement(*dumpBitmap_, enlargement(), [](const Bitmap& picture) {
            QGuiApplication::clipboard()->setMimeData(PictureMimeData(picture).release());
        });
    }));
}

void MainWindow::quickSave() {
    if (!dumpBitmap_) {
        return;
    }
    runCommand(std::function<void()>([this] {
        showSavedNotice(QuickSave(*dumpBitmap_, enlargement(), quickSaveFolder(), quickSaveTarget_.kind(),
                                  std::time(nullptr)));
    }));
}

std::string MainWindow::quickSaveFolder() const {
    return quickSaveTarget_.folder(picturesFolder());
}

// Names the file in the window's title for a while, where the user sees it without a box to close: what
// happened, the folder's own name and the file's, which the narrow title bar shows, where a whole path
// would be cut. The whole path is Quick Save's tip.
void MainWindow::showSavedNotice(const std::string& path) {
    const QFileInfo saved(QFile::decodeName(path.c_str()));
    setWindowTitle(QStringLiteral("Saved to %1: %2").arg(saved.dir().dirName(), saved.fileName()));
    quickSaveAction->setToolTip(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(saved.filePath())));
    savedNoticeTimer_.start();
}

std::unique_ptr<QMimeData> MainWindow::pictureDragData() {
    if (!dragFolder_) {
        auto folder =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/snapwick-drag-XXXXXX"));
        if (!folder->isValid()) {
            throw CreateFileError("Cannot create a folder for the dragged picture: " +
                                  folder->errorString().toStdString());
        }
        dragFolder_ = std::move(folder);
    }
    return WithEnlargement(*dumpBitmap_, enlargement(), [this](const Bitmap& picture) {
        return PictureDragData(picture, dragFolder_->path(), std::time(nullptr));
    });
}

void MainWindow::startPictureDrag() {
    runCommand(std::function<void()>([this] { services_.runDrag(pictureView, pictureDragData()); }));
}

}  // namespace snapwick
