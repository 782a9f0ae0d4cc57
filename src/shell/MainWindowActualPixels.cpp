// The main window's View > Actual Pixels: the image area, and the window with it, sized so that every
// phone pixel is a square block of the screen's own pixels, instead of the picture being stretched into
// the fixed area (a 128 x 160 phone at 1.875 times, seams and all).
#include <QLayout>
#include <QSettings>

#include "shell/MainWindow.h"

namespace snapwick {

namespace {

const QString kActualPixelsKey = QStringLiteral("view/actualPixels");

}  // namespace

void MainWindow::addActualPixels() {
    viewMenu->addSeparator();
    actualPixelsAction = viewMenu->addAction(QStringLiteral("Actual &Pixels"));
    actualPixelsAction->setObjectName(QStringLiteral("actualPixelsAction"));
    actualPixelsAction->setCheckable(true);
    actualPixelsAction->setChecked(QSettings().value(kActualPixelsKey, false).toBool());
    connect(actualPixelsAction, &QAction::toggled, this, [this](bool on) {
        QSettings().setValue(kActualPixelsKey, on);
        layOutForPicture();
    });
    connect(enlargementGroup, &QActionGroup::triggered, this, &MainWindow::layOutForPicture);
}

void MainWindow::layOutForPicture() {
    const QImage& picture = pictureView->picture();
    const int factor = actualPixelsAction->isChecked() && !picture.isNull() ? enlargement() : 0;
    pictureView->setActualPixels(factor);
    const QSize area =
        factor > 0 ? PictureView::ActualPixelsArea(picture.size(), factor, devicePixelRatioF()) : kImageArea;
    if (area == pictureView->size()) {
        return;
    }
    applyLayout(LayOutClient(area));
    if (isVisible()) {
        keepOnScreen(frameGeometry().topLeft());
    }
}

void MainWindow::applyLayout(const ClientLayout& layout) {
    centralWidget()->setFixedSize(layout.client);
    pictureGroup->setGeometry(layout.pictureGroup);
    pictureView->setGeometry(layout.pictureView);
    controlGroup->setGeometry(layout.controlGroup);
    progressBar->setGeometry(layout.progressBar);
    // The window takes its new size now, not at the next layout pass, so that its place can be checked.
    this->layout()->activate();
}

}  // namespace snapwick
