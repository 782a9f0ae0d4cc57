// The picture on screen: where it is drawn, how a dump's bitmap becomes an image, and that enlarged pixels
// stay sharp.
#include <QTest>
#include <array>

#include "ShellTestMain.h"
#include "capture/Bitmap.h"
#include "shell/BitmapImage.h"
#include "shell/PictureFit.h"
#include "shell/PictureView.h"

using snapwick::Bitmap;
using snapwick::PictureRect;
using snapwick::PixelFormat;

// Registers PixelFormat with Qt's meta-type system so that it can be a data column for addColumn
// and QFETCH.
Q_DECLARE_METATYPE(PixelFormat)

class PictureTest : public QObject {
    Q_OBJECT
  private slots:
    void fitsIntoTheImageArea_data();
    void fitsIntoTheImageArea();
    void emptyPictureIsNotDrawn();
    void bitmapBecomesImagePixelForPixel_data();
    void bitmapBecomesImagePixelForPixel();
    void screenCopyWidensEvery16BitValueAsQtDoes();
    void enlargedPixelsStaySharpAndCentred();
    void nextFrameReusesThePictureMemoryNoOneShares();
};

// The area is always 240x320. A drawn size that is not whole is truncated, and each offset is half
// of the space left over, also truncated. For example, 176x208 is drawn 240 wide and 240 * 208 /
// 176 ≈ 283.6 high, giving 283, with y = (320 - 283) / 2 = 18.
void PictureTest::fitsIntoTheImageArea_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("drawnWidth");
    QTest::addColumn<int>("drawnHeight");
    QTest::newRow("240x320 fills the area") << 240 << 320 << 0 << 0 << 240 << 320;
    // In double precision 240 / 0.8 comes out as 300; in extended precision just below it.
    QTest::newRow("128x160 extended precision") << 128 << 160 << 0 << 10 << 240 << 299;
    QTest::newRow("176x208") << 176 << 208 << 0 << 18 << 240 << 283;
    QTest::newRow("128x128 square") << 128 << 128 << 0 << 40 << 240 << 240;
    QTest::newRow("320x240 wide") << 320 << 240 << 0 << 70 << 240 << 180;
    // Here the height fills the area and 320 * 240 / 400 should give 192, but it lands just below
    // that and truncates to 191, so x = (240 - 191) / 2 = 24.
    QTest::newRow("240x400 tall") << 240 << 400 << 24 << 0 << 191 << 320;
    QTest::newRow("1x1 enlarged") << 1 << 1 << 0 << 40 << 240 << 240;
    // 240 * 10 / 1000 = 2.4 truncates to 2, so the picture keeps at least one row, and y = (320 -
    // 2) / 2 = 159.
    QTest::newRow("1000x10 very wide") << 1000 << 10 << 0 << 159 << 240 << 2;
}

void PictureTest::fitsIntoTheImageArea() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, drawnWidth);
    QFETCH(int, drawnHeight);
    const PictureRect fit = snapwick::FitPicture(width, height, 240, 320);
    QCOMPARE(fit.x, x);
    QCOMPARE(fit.y, y);
    QCOMPARE(fit.width, drawnWidth);
    QCOMPARE(fit.height, drawnHeight);
}

// A zero width, a zero height or both must give the default PictureRect rather than scaling by
// zero or dividing by it.
void PictureTest::emptyPictureIsNotDrawn() {
    for (const auto& [w, h] : {std::pair{0, 160}, std::pair{128, 0}, std::pair{0, 0}}) {
        QCOMPARE(snapwick::FitPicture(w, h, 240, 320), PictureRect{});
    }
}

void PictureTest::bitmapBecomesImagePixelForPixel_data() {
    QTest::addColumn<PixelFormat>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Odd widths give padded rows in the bitmap, which must not shift the image's pixels.
    QTest::newRow("24-bit padded rows") << PixelFormat::Bit24 << 5 << 3;
    QTest::newRow("24-bit") << PixelFormat::Bit24 << 8 << 2;
    QTest::newRow("16-bit padded rows") << PixelFormat::Bit16 << 3 << 4;
    QTest::newRow("16-bit") << PixelFormat::Bit16 << 6 << 2;
}

// Fills only the pixel bytes of each row, width * pixelBytes of them, and leaves any row padding
// as it is. The pattern 37 * y + 11 * i + 5 wraps modulo 256, so neighbouring bytes and rows
// differ and any shift of a pixel would show.
void PictureTest::bitmapBecomesImagePixelForPixel() {
    QFETCH(PixelFormat, format);
    QFETCH(int, width);
    QFETCH(int, height);
    Bitmap bitmap(width, height, format);
    const int pixelBytes = bitmap.bitsPerPixel() / 8;
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < width * pixelBytes; ++i) {
            bitmap.scanLine(y)[i] = static_cast<std::uint8_t>(37 * y + 11 * i + 5);
        }
    }
    const QImage image = snapwick::ToQImage(bitmap);
    QCOMPARE(image.size(), QSize(width, height));
    // ToQImage keeps the bitmap's bit depth, while CopyForScreen always gives RGB32.
    QCOMPARE(image.depth(), bitmap.bitsPerPixel());
    // The copy the window draws, in the screen's format, holds the same colours.
    QImage onScreen;
    snapwick::CopyForScreen(bitmap, onScreen);
    QCOMPARE(onScreen.size(), QSize(width, height));
    QCOMPARE(onScreen.format(), QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Bitmap::Rgb expected = bitmap.pixel(x, y);
            // Both images are checked against the colour that Bitmap::pixel decodes from the same
            // bytes.
            for (const QImage* copy : std::array<const QImage*, 2>{&image, &onScreen}) {
                const QColor actual = copy->pixelColor(x, y);
                QCOMPARE(actual.red(), int{expected.red});
                QCOMPARE(actual.green(), int{expected.green});
                QCOMPARE(actual.blue(), int{expected.blue});
            }
        }
    }
}

// Every 5-6-5 value looks on screen as it did when Qt widened it while drawing.
void PictureTest::screenCopyWidensEvery16BitValueAsQtDoes() {
    // Each pixel's low byte is x and its high byte is y. Across 256x256 pixels every one of the
    // 65536 byte pairs therefore appears exactly once, whatever the byte order.
    Bitmap bitmap(256, 256, PixelFormat::Bit16);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            bitmap.scanLine(y)[2 * x] = static_cast<std::uint8_t>(x);
            bitmap.scanLine(y)[2 * x + 1] = static_cast<std::uint8_t>(y);
        }
    }
    QImage onScreen;
    snapwick::CopyForScreen(bitmap, onScreen);
    // The whole screen copy must equal Qt's own conversion of ToQImage to RGB32, value for value.
    QCOMPARE(onScreen, snapwick::ToQImage(bitmap).convertToFormat(QImage::Format_RGB32));
}

// A 2x2 picture in a 240x320 view fits like the 128x128 row above.
void PictureTest::enlargedPixelsStaySharpAndCentred() {
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.setPixelColor(0, 0, Qt::red);
    picture.setPixelColor(1, 0, Qt::green);
    picture.setPixelColor(0, 1, Qt::blue);
    picture.setPixelColor(1, 1, Qt::yellow);
    snapwick::PictureView view;
    view.resize(240, 320);
    view.setPicture(picture);
    picture.fill(Qt::black);  // the view keeps its own copy
    const QImage shown = view.grab().toImage();
    // Drawn 240 x 240 at (0, 40): each source pixel becomes a 120 x 120 block with hard edges.
    const struct {
        QPoint at;
        QColor colour;
    } probes[] = {
        {{0, 40}, Qt::red},   {{119, 159}, Qt::red},  {{120, 40}, Qt::green},   {{239, 159}, Qt::green},
        {{0, 160}, Qt::blue}, {{119, 279}, Qt::blue}, {{120, 160}, Qt::yellow}, {{239, 279}, Qt::yellow},
    };
    for (const auto& probe : probes) {
        QCOMPARE(shown.pixelColor(probe.at), probe.colour);
    }
    // Rows 20 and 300 lie in the margins above and below the drawn square. They must not carry the
    // picture's colours, which shows the picture is centred and not stretched.
    QVERIFY(shown.pixelColor(120, 20) != Qt::red && shown.pixelColor(120, 20) != Qt::green);
    QVERIFY(shown.pixelColor(120, 300) != Qt::blue && shown.pixelColor(120, 300) != Qt::yellow);
}

// A live view shows frame after frame of one size: each goes into the memory of the one before, unless
// someone still holds that picture, who keeps it as it was.
void PictureTest::nextFrameReusesThePictureMemoryNoOneShares() {
    // Each frame is 4x3 at 24 bits, so 4 * 3 = 12 pixel bytes per row are filled with one shade.
    const auto frame = [](std::uint8_t shade) {
        Bitmap bitmap(4, 3, PixelFormat::Bit24);
        for (int y = 0; y < bitmap.height(); ++y) {
            std::fill_n(bitmap.scanLine(y), 4 * 3, shade);
        }
        return bitmap;
    };
    snapwick::PictureView view;
    view.showBitmap(frame(0x10));
    // Remembers where the picture's pixels live. A second frame of the same size must land at this
    // same address.
    const uchar* memory = view.picture().constBits();
    view.showBitmap(frame(0x20));
    QCOMPARE(view.picture().constBits(), memory);
    QCOMPARE(view.picture().pixelColor(3, 2), QColor(0x20, 0x20, 0x20));

    // QImage is implicitly shared, so this copy shares the view's pixels. The next frame must
    // therefore go into fresh memory and leave this copy at 0x20.
    const QImage held = view.picture();
    view.showBitmap(frame(0x30));
    QCOMPARE(held.pixelColor(3, 2), QColor(0x20, 0x20, 0x20));
    QCOMPARE(view.picture().pixelColor(3, 2), QColor(0x30, 0x30, 0x30));

    // A frame of another size and format replaces the picture with a 2x2 RGB32 one, so 16-bit
    // frames also end up as RGB32.
    view.showBitmap(Bitmap(2, 2, PixelFormat::Bit16));
    QCOMPARE(view.picture().size(), QSize(2, 2));
    QCOMPARE(view.picture().format(), QImage::Format_RGB32);
}

SNAPWICK_SHELL_TEST_MAIN(PictureTest)
#include "PictureTest.moc"
