// The program's style: progress bars drawn from pictures of their looks, what the platform's style draws to a
// level of rounding (the picture's edges are blended onto the window once drawn, not shape by shape).
#include <QProgressBar>
#include <QProxyStyle>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "ShellTestMain.h"
#include "shell/CachedProgressBarStyle.h"

namespace {

// The platform's style, counting the progress bars it draws.
class CountingStyle : public QProxyStyle {
  public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_ProgressBar) {
            ++barsDrawn;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    mutable int barsDrawn = 0;
};

// The largest difference of two pictures of one size in any channel of any pixel.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

QImage shown(QProgressBar& bar, int value) {
    bar.setValue(value);
    return bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A bar of the main window's shape, with no text.
std::unique_ptr<QProgressBar> barIn(QStyle& style, int maximum) {
    auto bar = std::make_unique<QProgressBar>();
    bar->setStyle(&style);
    bar->setTextVisible(false);
    bar->setRange(0, maximum);
    bar->resize(259, 22);
    return bar;
}

}  // namespace

class StyleTest : public QObject {
    Q_OBJECT
  private slots:
    void progressBarLooksAsThePlatformDrawsIt();
    void eachLookIsDrawnOnce();
    void busyBarIsDrawnEveryTime();
};

void StyleTest::progressBarLooksAsThePlatformDrawsIt() {
    QProxyStyle platform;
    snapwick::CachedProgressBarStyle cached;
    const auto plain = barIn(platform, 307);
    const auto fromPictures = barIn(cached, 307);
    for (const int value : {0, 1, 77, 154, 306, 307, 154}) {
        const int difference = largestDifference(shown(*fromPictures, value), shown(*plain, value));
        QVERIFY2(difference <= 1, qPrintable(QStringLiteral("at %1: %2 levels").arg(value).arg(difference)));
    }
}

void StyleTest::eachLookIsDrawnOnce() {
    auto* counting = new CountingStyle;
    snapwick::CachedProgressBarStyle cached(counting);
    const auto bar = barIn(cached, 307);
    for (int frame = 0; frame < 3; ++frame) {
        for (const int value : {0, 77, 154, 231, 307}) {
            shown(*bar, value);
        }
    }
    QCOMPARE(counting->barsDrawn, 5);
    bar->setEnabled(false);
    shown(*bar, 77);
    QCOMPARE(counting->barsDrawn, 6);
    bar->resize(300, 22);
    shown(*bar, 77);
    QCOMPARE(counting->barsDrawn, 7);
}

// With equal ends the platform's style animates the bar by itself.
void StyleTest::busyBarIsDrawnEveryTime() {
    auto* counting = new CountingStyle;
    snapwick::CachedProgressBarStyle cached(counting);
    const auto bar = barIn(cached, 0);
    bar->grab();
    bar->grab();
    QCOMPARE(counting->barsDrawn, 2);
}

SNAPWICK_SHELL_TEST_MAIN(StyleTest)
#include "StyleTest.moc"
