// The main window on a small screen at a desktop scale, as on a laptop: a 1280 x 900 screen of device
// pixels at the scale SNAPWICK_TEST_SCALE gives (1 when unset; ctest runs 1, 1.5 and 2). Where the window
// opens, and View > Actual Pixels read back from the pixels the screen shows.
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "WindowRig.h"
#include "shell/ClientLayout.h"
#include "shell/WindowPlace.h"

using snapwick::MainWindow;
using snapwick::RgbPicture;
using snapwick::VirtualPhoneConfig;
using snapwick::testing::WindowRig;

namespace {

constexpr QSize kScreenPixels{1280, 900};

qreal testScale() {
    const QByteArray scale = qgetenv("SNAPWICK_TEST_SCALE");
    return scale.isEmpty() ? 1.0 : scale.toDouble();
}

// Black and white phone pixels in turn, black at the top left.
VirtualPhoneConfig checkerboardPhone(int width, int height) {
    RgbPicture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t level = (x + y) % 2 == 0 ? 0 : 255;
            picture.pixels.push_back({level, level, level});
        }
    }
    VirtualPhoneConfig config;
    config.width = width;
    config.height = height;
    config.formatCode = 12;
    config.picture = picture;
    return config;
}

// What the screen shows of the window's inside, in device pixels: the window drawn as into its backing
// store, each widget at its place times the device pixel ratio. (The offscreen platform's screen grab cuts
// a scaled window to its size in widget pixels.)
QImage shownOnScreen(MainWindow& window) {
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool isBlackOrWhite(QRgb pixel) {
    return pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255);
}

// The device pixels of the shown image that are pure black or white, within `area`: where the picture is.
QRect blackAndWhiteBounds(const QImage& shown, const QRect& area) {
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (isBlackOrWhite(shown.pixel(x, y))) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// The view's place in the shown image, in device pixels, widened to whole ones.
QRect deviceRectOf(const QWidget& view, const MainWindow& window) {
    const qreal ratio = window.devicePixelRatioF();
    const QRectF exact(QPointF(view.mapTo(&window, QPoint(0, 0))) * ratio, QSizeF(view.size()) * ratio);
    return exact.toAlignedRect();
}

}  // namespace

class ScreenTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void placeOnScreen_data();
    void placeOnScreen();
    void windowOpensWholeOnTheScreen();
    void actualPixelsDrawEachPhonePixelAsABlock_data();
    void actualPixelsDrawEachPhonePixelAsABlock();
    void actualPixelsOffIsTheWindowAsLaidOutAndIsRemembered();
};

void ScreenTest::init() {
    QSettings().clear();
}

void ScreenTest::placeOnScreen_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("place");
    // On a screen of 640 x 450 at 0, 0.
    QTest::addRow("fits: stays") << QRect(359, 127, 267, 300) << QPoint(359, 127);
    QTest::addRow("touches the corner: stays") << QRect(373, 150, 267, 300) << QPoint(373, 150);
    QTest::addRow("below the edge: up just enough") << QRect(359, 127, 267, 400) << QPoint(359, 50);
    QTest::addRow("right of the edge: left just enough") << QRect(500, 10, 267, 300) << QPoint(373, 10);
    QTest::addRow("taller than the screen: at its top") << QRect(359, 127, 267, 480) << QPoint(359, 0);
    QTest::addRow("wider than the screen: at its left") << QRect(100, 10, 700, 300) << QPoint(0, 10);
    QTest::addRow("above and left of it: in") << QRect(-30, -5, 267, 300) << QPoint(0, 0);
}

void ScreenTest::placeOnScreen() {
    QFETCH(QRect, frame);
    QFETCH(QPoint, place);
    QCOMPARE(snapwick::PlaceOnScreen(frame, QRect(0, 0, 640, 450)), place);
    // A screen that does not start at the origin, as a second one beside the first.
    QCOMPARE(snapwick::PlaceOnScreen(frame.translated(1280, 100), QRect(1280, 100, 640, 450)),
             place + QPoint(1280, 100));
}

// At the window's own place wherever it fits; else moved just enough along the direction that does not
// fit, its commands on the screen. At 2x the 1280 x 900 screen is 450 high, less than the window.
void ScreenTest::windowOpensWholeOnTheScreen() {
    WindowRig rig;
    MainWindow& w = *rig.window;
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.screen()->geometry().size(), kScreenPixels / testScale());
    const QRect available = w.screen()->availableGeometry();
    const QRect frame = w.frameGeometry();
    const QRect frameAtItsPlace(MainWindow::kPlace, frame.size());
    if (testScale() == 2) {
        QVERIFY(!available.contains(frameAtItsPlace));
    }
    const auto placedAlong = [](int at, int length, int ownPlace, int areaStart, int areaLength) {
        if (ownPlace >= areaStart && ownPlace + length <= areaStart + areaLength) {
            return at == ownPlace;
        }
        if (length > areaLength) {
            return at == areaStart;
        }
        return at == areaStart + areaLength - length || at == areaStart;
    };
    QVERIFY2(placedAlong(frame.x(), frame.width(), MainWindow::kPlace.x(), available.x(), available.width()),
             qPrintable(QStringLiteral("x %1").arg(frame.x())));
    QVERIFY2(
        placedAlong(frame.y(), frame.height(), MainWindow::kPlace.y(), available.y(), available.height()),
        qPrintable(QStringLiteral("y %1").arg(frame.y())));
    for (const QWidget* button :
         {static_cast<QWidget*>(w.dumpButton), static_cast<QWidget*>(w.saveDumpButton)}) {
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY2(available.contains(onScreen), qPrintable(button->objectName()));
    }
}

void ScreenTest::actualPixelsDrawEachPhonePixelAsABlock_data() {
    QTest::addColumn<QSize>("phone");
    QTest::addColumn<int>("enlargement");
    for (const QSize phone : {QSize(128, 160), QSize(240, 320)}) {
        for (int enlargement = 1; enlargement <= 2; ++enlargement) {
            QTest::addRow("%dx%d at %dx", phone.width(), phone.height(), enlargement) << phone << enlargement;
        }
    }
    QTest::addRow("96x65 at 3x") << QSize(96, 65) << 3;
}

// The picture covers exactly phone size x Enlargement device pixels, every phone pixel a whole block of
// its own colour: no seams, no pixel wider than its neighbour, at any desktop scale.
void ScreenTest::actualPixelsDrawEachPhonePixelAsABlock() {
    QFETCH(QSize, phone);
    QFETCH(int, enlargement);
    WindowRig rig(checkerboardPhone(phone.width(), phone.height()));
    MainWindow& w = *rig.window;
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    rig.connectPhone();
    rig.pressDump();
    QVERIFY(w.dumpBitmap() != nullptr);
    w.enlargementMenu->actions().at(enlargement - 1)->trigger();
    w.actualPixelsAction->trigger();
    QVERIFY(w.actualPixelsAction->isChecked());
    QTRY_VERIFY(w.frameGeometry().size() == w.windowHandle()->frameGeometry().size());

    const QImage shown = shownOnScreen(w);
    const QRect viewOnDevice = deviceRectOf(*w.pictureView, w);
    QVERIFY2(shown.rect().contains(viewOnDevice), "the whole image area is on the screen");
    const QRect picture = blackAndWhiteBounds(shown, viewOnDevice);
    QCOMPARE(picture.size(), phone * enlargement);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const bool black = (x / enlargement + y / enlargement) % 2 == 0;
            const QRgb pixel = shown.pixel(picture.left() + x, picture.top() + y);
            if (pixel != (black ? qRgb(0, 0, 0) : qRgb(255, 255, 255))) {
                QFAIL(qPrintable(QStringLiteral("device pixel %1,%2 of the picture is %3")
                                     .arg(x)
                                     .arg(y)
                                     .arg(pixel, 8, 16, QLatin1Char('0'))));
            }
        }
    }
    QVERIFY2(w.frameGeometry().bottom() <= w.screen()->availableGeometry().bottom() ||
                 w.frameGeometry().height() > w.screen()->availableGeometry().height(),
             "the grown window is moved onto the screen");
}

// Off, the window is the one laid out, whatever the picture; the choice is there again at the next start.
void ScreenTest::actualPixelsOffIsTheWindowAsLaidOutAndIsRemembered() {
    const QSize laidOut = snapwick::LayOutClient(snapwick::kImageArea).client;
    {
        WindowRig rig(checkerboardPhone(128, 160));
        MainWindow& w = *rig.window;
        QVERIFY(!w.actualPixelsAction->isChecked());
        rig.connectPhone();
        rig.pressDump();
        QCOMPARE(w.centralWidget()->size(), laidOut);
        QCOMPARE(w.pictureView->size(), snapwick::kImageArea);
        w.actualPixelsAction->trigger();
        QVERIFY(w.centralWidget()->size() != laidOut);
    }
    WindowRig again(checkerboardPhone(128, 160));
    MainWindow& w = *again.window;
    QVERIFY(w.actualPixelsAction->isChecked());
    // Before the first picture, the image area is the one laid out.
    QCOMPARE(w.centralWidget()->size(), laidOut);
    again.connectPhone();
    again.pressDump();
    QVERIFY(w.centralWidget()->size() != laidOut);
    w.actualPixelsAction->trigger();
    QCOMPARE(w.centralWidget()->size(), laidOut);
    QCOMPARE(w.pictureView->size(), snapwick::kImageArea);
}

// The screen is set before the application exists: the offscreen platform reads it from a file, named
// relative to the working folder, since a drive letter's colon would end the platform's options.
int main(int argc, char** argv) {
    snapwick::testing::OwnSettings settings;
    QTemporaryDir screenFolder;
    QFile config(screenFolder.filePath(QStringLiteral("screen.json")));
    if (!screenFolder.isValid() || !config.open(QIODevice::WriteOnly) ||
        config.write(QStringLiteral(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": %1,)"
                                    R"( "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                         .arg(kScreenPixels.width())
                         .arg(kScreenPixels.height())
                         .toUtf8()) < 0) {
        return 2;
    }
    config.close();
    const QString workingFolder = QDir::currentPath();
    QDir::setCurrent(screenFolder.path());
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=screen.json");
    qputenv("QT_SCALE_FACTOR", QByteArray::number(testScale()));
    snapwick::SnapwickApplication app(argc, argv);
    QDir::setCurrent(workingFolder);
    ScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScreenTest.moc"
