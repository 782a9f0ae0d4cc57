#include "shell/uSplash.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace snapwick {

TSplash::TSplash(int intervalMs) {
    setObjectName(QStringLiteral("Splash"));
    setWindowTitle(QStringLiteral("splash"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(kClientWidth, kClientHeight);

    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(intervalMs);
    connect(tmr1, &QTimer::timeout, this, &TSplash::tmr1Timer);

    img1 = new QLabel(this);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setGeometry(0, 0, 290, 148);
    img1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    img1->setPixmap(QPixmap(QStringLiteral(":/snapwick/splash.jpg")));

    tmr1->start();
    centreOnDesktop();
    applyAlphaBlendValue();
}

void TSplash::centreOnDesktop() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        move(desktop.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
}

void TSplash::applyAlphaBlendValue() {
    setWindowOpacity(alphaBlendValue_ / 255.0);
    // The X server applies the opacity change only when it is flushed; make each step reach the screen.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QGuiApplication::sync();
    }
}

// The fade runs straight through: 255 steps with no pause between them.
void TSplash::tmr1Timer() {
    while (alphaBlendValue_ != 0) {
        --alphaBlendValue_;
        applyAlphaBlendValue();
    }
    tmr1->stop();
}

void TSplash::closeEvent(QCloseEvent* event) {
    closeRequested_ = true;
    event->ignore();
}

bool RunSplash(int intervalMs) {
    TSplash splash(intervalMs);
    splash.show();
    splash.raise();
    splash.repaint();
    while (splash.tmr1->isActive()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    splash.hide();
    return splash.closeRequested();
}

}  // namespace snapwick
