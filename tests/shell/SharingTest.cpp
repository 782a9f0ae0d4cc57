// Sharing the picture from the window: Edit > Copy and Quick Save, Settings > Enlargement, dragging the
// picture out. The clipboard of Qt's offscreen platform lives in this process, where it is read back.
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "HomeFolder.h"
#include "WindowRig.h"
#include "export/Enlarge.h"
#include "export/FileKind.h"
#include "export/FileName.h"
#include "export/PictureFile.h"
#include "export/SaveDump.h"
#include "shell/BitmapImage.h"

using snapwick::Bitmap;
using snapwick::MainWindow;
using snapwick::SavedKind;
using snapwick::VirtualPhoneConfig;
using snapwick::testing::HomeFolder;
using snapwick::testing::ShownBox;
using snapwick::testing::WindowRig;

namespace {

VirtualPhoneConfig phoneOf(int formatCode) {
    VirtualPhoneConfig config;
    config.width = 48;
    config.height = 64;
    config.formatCode = static_cast<std::uint8_t>(formatCode);
    return config;
}

// The window over a virtual phone with one dump taken.
struct DumpedRig : WindowRig {
    explicit DumpedRig(int formatCode = 12) : WindowRig(phoneOf(formatCode)) {
        connectPhone();
        pressDump();
    }
    const Bitmap& dump() const { return *window->dumpBitmap(); }
};

QByteArray fileOf(const Bitmap& picture, SavedKind kind) {
    std::vector<std::uint8_t> bytes;
    snapwick::WritePicture(picture, kind, snapwick::AppendTo(bytes));
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

Bitmap enlarged(const Bitmap& picture, int factor) {
    return factor == 1 ? picture : snapwick::EnlargeBitmap(picture, factor);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every pixel of the image is the dump's pixel (x / factor, y / factor).
void compareWithDump(const QImage& image, const Bitmap& dump, int factor) {
    QCOMPARE(image.size(), QSize(dump.width() * factor, dump.height() * factor));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Bitmap::Rgb want = dump.pixel(x / factor, y / factor);
            const QRgb got = image.pixel(x, y);
            if (qRed(got) != want.red || qGreen(got) != want.green || qBlue(got) != want.blue) {
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) differs").arg(x).arg(y)));
            }
        }
    }
}

void pickEnlargement(MainWindow& window, int factor) {
    window.findChild<QAction*>(QStringLiteral("Enlarge%1x").arg(factor))->trigger();
    QCOMPARE(window.enlargement(), factor);
}

void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Presses the left button on the widget, moves by the distance given, releases.
void pressMoveRelease(QWidget* widget, QPoint by) {
    const QPoint from = widget->rect().center();
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseMove, from + by, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, from + by, Qt::NoButton);
}

const QRegularExpression kAutoPngName(QStringLiteral("^snapwick-[0-9]{8}-[0-9]{6}(-[0-9]+)?\\.png$"));

QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class SharingTest : public QObject {
    Q_OBJECT
  private slots:
    void editMenuHoldsCopyAndQuickSave();
    void enlargementIsOneOfFourAndStartsAt1x();
    void copyAndQuickSaveAreEnabledExactlyWhenSaveDumpIs();
    void copyPutsThePictureOnTheClipboard_data();
    void copyPutsThePictureOnTheClipboard();
    void dragStartsBeyondTheDragDistanceOnlyAfterADump();
    void dragCarriesAPngFileAndTheImage();
    void quickSaveGoesHomeWithoutAPicturesFolder();
    void quickSaveGoesToPicturesThenBesideTheLastSave();
    void quickSaveNeverOverwritesAndNamesTheFileForAWhile();
    void quickSaveErrorIsShownAsSaveDumpsIs();
    void saveDumpWritesTheEnlargedPicture();
};

void SharingTest::editMenuHoldsCopyAndQuickSave() {
    WindowRig rig;
    MainWindow& w = *rig.window;
    QCOMPARE(w.mainMenu->actions().at(1), w.editMenu->menuAction());
    QCOMPARE(w.editMenu->title(), QStringLiteral("&Edit"));
    QCOMPARE(w.editMenu->actions(), (QList<QAction*>{w.copyAction, w.quickSaveAction}));
    QCOMPARE(w.copyAction->text(), QStringLiteral("&Copy"));
    QCOMPARE(w.copyAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
    QCOMPARE(w.quickSaveAction->text(), QStringLiteral("&Quick Save"));
    QCOMPARE(w.quickSaveAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    QCOMPARE(w.settingsMenu->actions(), (QList<QAction*>{w.javaModeAction, w.enlargementMenu->menuAction(),
                                                         w.recordingMenu->menuAction()}));
    QCOMPARE(w.enlargementMenu->title(), QStringLiteral("&Enlargement"));

    // No two commands of the window share a key.
    QSet<QKeySequence> keys;
    for (const QAction* action : w.findChildren<QAction*>()) {
        if (!action->shortcut().isEmpty()) {
            QVERIFY2(!keys.contains(action->shortcut()), qPrintable(action->shortcut().toString()));
            keys.insert(action->shortcut());
        }
    }
    // Copy, Quick Save, the live view's F5, and the buttons' Dump and Save Dump.
    QCOMPARE(keys, (QSet<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+C")),
                                       QKeySequence(QStringLiteral("Ctrl+Shift+S")), QKeySequence(Qt::Key_F5),
                                       QKeySequence(QStringLiteral("Ctrl+N")),
                                       QKeySequence(QStringLiteral("Ctrl+S"))}));
}

void SharingTest::enlargementIsOneOfFourAndStartsAt1x() {
    WindowRig rig;
    MainWindow& w = *rig.window;
    const QList<QAction*> sizes = w.enlargementMenu->actions();
    QCOMPARE(sizes.size(), qsizetype{4});
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        QCOMPARE(sizes[i]->text(), QStringLiteral("&%1x").arg(i + 1));
        QVERIFY(sizes[i]->isCheckable());
        QCOMPARE(sizes[i]->isChecked(), i == 0);
        QCOMPARE(sizes[i]->actionGroup(), w.enlargementGroup);
    }
    QVERIFY(w.enlargementGroup->isExclusive());
    QCOMPARE(w.enlargement(), 1);

    sizes[2]->trigger();
    QCOMPARE(w.enlargement(), 3);
    QVERIFY(!sizes[0]->isChecked());
    sizes[2]->trigger();
    QVERIFY2(sizes[2]->isChecked(), "picking the size that is checked keeps it");
    sizes[1]->trigger();
    QCOMPARE(w.enlargement(), 2);
    QCOMPARE(w.enlargementGroup->checkedAction(), sizes[1]);
}

void SharingTest::copyAndQuickSaveAreEnabledExactlyWhenSaveDumpIs() {
    WindowRig rig;
    MainWindow& w = *rig.window;
    const auto check = [&](const char* step, bool enabled) {
        QVERIFY2(w.saveDumpButton->isEnabled() == enabled, step);
        QVERIFY2(w.copyAction->isEnabled() == enabled, step);
        QVERIFY2(w.quickSaveAction->isEnabled() == enabled, step);
    };
    check("at start", false);
    rig.connectPhone();
    check("after connect", false);
    rig.phone().faults().pixelBytesPerChunk = 400;
    rig.pressDump();
    check("after a dump that failed", false);
    rig.phone().faults().pixelBytesPerChunk = 500;
    rig.pressDump();
    check("after a dump", true);
    w.disconnectAction->trigger();
    check("after dissconnect", true);
}

void SharingTest::copyPutsThePictureOnTheClipboard_data() {
    QTest::addColumn<int>("formatCode");
    QTest::addColumn<int>("factor");
    for (const int format : {12, 13}) {
        for (const int factor : {1, 3}) {
            QTest::addRow("%d-bit at %dx", format == 12 ? 24 : 16, factor) << format << factor;
        }
    }
}

void SharingTest::copyPutsThePictureOnTheClipboard() {
    QFETCH(int, formatCode);
    QFETCH(int, factor);
    DumpedRig rig(formatCode);
    MainWindow& w = *rig.window;
    QGuiApplication::clipboard()->clear();
    pickEnlargement(w, factor);
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data != nullptr);
    QVERIFY(data->hasImage());
    const QByteArray png = data->data(QStringLiteral("image/png"));
    QCOMPARE(png, fileOf(enlarged(rig.dump(), factor), SavedKind::Png));
    compareWithDump(QImage::fromData(png, "PNG"), rig.dump(), factor);
    compareWithDump(qvariant_cast<QImage>(data->imageData()), rig.dump(), factor);
    QVERIFY(rig.errors.empty());
}

void SharingTest::dragStartsBeyondTheDragDistanceOnlyAfterADump() {
    WindowRig rig(phoneOf(12));
    MainWindow& w = *rig.window;
    const int distance = QApplication::startDragDistance();
    pressMoveRelease(w.pictureView, {distance + 5, 0});
    QVERIFY2(rig.drags.empty(), "nothing to drag before a dump");

    rig.connectPhone();
    rig.pressDump();
    pressMoveRelease(w.pictureView, {distance - 1, 0});
    QVERIFY2(rig.drags.empty(), "a move shorter than the drag distance is no drag");
    pressMoveRelease(w.pictureView, {distance / 2, distance - distance / 2});
    QCOMPARE(rig.drags.size(), std::size_t{1});

    // A move with the button already released starts nothing.
    sendMouse(w.pictureView, QEvent::MouseMove, w.pictureView->rect().center() + QPoint(distance * 3, 0),
              Qt::NoButton);
    QCOMPARE(rig.drags.size(), std::size_t{1});
    QVERIFY(rig.errors.empty());
}

void SharingTest::dragCarriesAPngFileAndTheImage() {
    DumpedRig rig(13);
    MainWindow& w = *rig.window;
    pickEnlargement(w, 2);
    pressMoveRelease(w.pictureView, {0, QApplication::startDragDistance() + 2});
    QCOMPARE(rig.drags.size(), std::size_t{1});
    // The drag's data as the window builds it for a drag, once more.
    rig.drags.push_back(w.pictureDragData());

    const QByteArray png = fileOf(snapwick::EnlargeBitmap(rig.dump(), 2), SavedKind::Png);
    QStringList files;
    for (const auto& data : rig.drags) {
        QVERIFY(data->formats().contains(QStringLiteral("text/uri-list")));
        QCOMPARE(data->data(QStringLiteral("image/png")), png);
        compareWithDump(qvariant_cast<QImage>(data->imageData()), rig.dump(), 2);
        QCOMPARE(data->urls().size(), qsizetype{1});
        const QUrl url = data->urls().front();
        QVERIFY(url.isLocalFile());
        const QFileInfo file(url.toLocalFile());
        QVERIFY2(kAutoPngName.match(file.fileName()).hasMatch(), qPrintable(file.fileName()));
        QCOMPARE(contentOf(file.filePath()), png);
        // A folder of the program's own that only the user can enter (on Windows the user's temporary
        // folder is the user's own already, and Qt reports no group or other rights there).
        const QFileInfo folder(file.absolutePath());
        QVERIFY(folder.absoluteFilePath() != QDir::tempPath());
#ifndef Q_OS_WIN
        QCOMPARE(
            folder.permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
            QFile::Permissions());
#endif
        files << file.filePath();
    }
    QVERIFY2(files[0] != files[1], "a second drag never replaces the file of the first");
}

void SharingTest::quickSaveGoesHomeWithoutAPicturesFolder() {
    if (!HomeFolder::homeMoves) {
        QSKIP("the home folder is the user's profile here, which a test does not write into");
    }
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const HomeFolder homeFolder(home.path());
    DumpedRig rig(12);

    rig.window->quickSaveAction->trigger();
    const QStringList inHome = namesIn(home.path());
    QCOMPARE(inHome.size(), qsizetype{1});
    QVERIFY2(kAutoPngName.match(inHome[0]).hasMatch(), qPrintable(inHome[0]));
    QCOMPARE(contentOf(home.filePath(inHome[0])), fileOf(rig.dump(), SavedKind::Png));

    // A Quick Save of its own is no save that sets the place: with a pictures folder, the next goes there.
    QVERIFY(QDir().mkdir(homeFolder.pictures()));
    rig.window->quickSaveAction->trigger();
    QCOMPARE(namesIn(homeFolder.pictures()).size(), qsizetype{1});
    QCOMPARE(namesIn(home.path()), inHome);
    QVERIFY(rig.errors.empty());
}

void SharingTest::quickSaveGoesToPicturesThenBesideTheLastSave() {
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    QVERIFY(home.isValid() && elsewhere.isValid());
    const HomeFolder homeFolder(home.path());
    QVERIFY(QDir().mkdir(homeFolder.pictures()));
    DumpedRig rig(12);
    MainWindow& w = *rig.window;

    w.quickSaveAction->trigger();
    QStringList inPictures = namesIn(homeFolder.pictures());
    QCOMPARE(inPictures.size(), qsizetype{1});
    QVERIFY2(kAutoPngName.match(inPictures[0]).hasMatch(), qPrintable(inPictures[0]));
    QCOMPARE(contentOf(homeFolder.pictures() + QLatin1Char('/') + inPictures[0]),
             fileOf(rig.dump(), SavedKind::Png));

    // Save Dump as JPG, cancelled: the place stays; confirmed, into another folder at 2x: Quick Save follows.
    rig.answerSaveDialog = [](QFileDialog&) { return false; };
    QTest::mouseClick(w.saveDumpButton, Qt::LeftButton);
    w.quickSaveAction->trigger();
    QCOMPARE(namesIn(homeFolder.pictures()).size(), qsizetype{2});

    rig.answerSaveDialog = [&](QFileDialog& dialog) {
        dialog.selectNameFilter(dialog.nameFilters().at(1));
        dialog.selectFile(elsewhere.filePath(QStringLiteral("kept")));
        return true;
    };
    QTest::mouseClick(w.saveDumpButton, Qt::LeftButton);
    pickEnlargement(w, 2);
    w.quickSaveAction->trigger();
    const QStringList saved = namesIn(elsewhere.path());
    QCOMPARE(saved.size(), qsizetype{2});
    QCOMPARE(saved[0], QStringLiteral("kept.jpg"));
    QVERIFY2(
        QRegularExpression(QStringLiteral("^snapwick-[0-9]{8}-[0-9]{6}\\.jpg$")).match(saved[1]).hasMatch(),
        qPrintable(saved[1]));
    QCOMPARE(contentOf(elsewhere.filePath(saved[1])),
             fileOf(snapwick::EnlargeBitmap(rig.dump(), 2), SavedKind::Jpeg));
    QVERIFY(rig.errors.empty());
    QCOMPARE(namesIn(homeFolder.pictures()).size(), qsizetype{2});
}

void SharingTest::quickSaveNeverOverwritesAndNamesTheFileForAWhile() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    DumpedRig rig(13);
    MainWindow& w = *rig.window;
    rig.answerSaveDialog = [&](QFileDialog& dialog) {
        dialog.selectNameFilter(dialog.nameFilters().at(0));
        dialog.selectFile(folder.filePath(QStringLiteral("first.bmp")));
        return true;
    };
    QTest::mouseClick(w.saveDumpButton, Qt::LeftButton);
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    }
    const QStringList saved = namesIn(folder.path());
    QCOMPARE(saved.size(), qsizetype{4});
    const QStringList quick = saved.filter(QStringLiteral("snapwick-"));
    QCOMPARE(quick.size(), qsizetype{3});
    for (const QString& name : quick) {
        QVERIFY2(QRegularExpression(QStringLiteral("^snapwick-[0-9]{8}-[0-9]{6}(-[12])?\\.bmp$"))
                     .match(name)
                     .hasMatch(),
                 qPrintable(name));
        QCOMPARE(contentOf(folder.filePath(name)), fileOf(rig.dump(), SavedKind::Bmp));
    }

    // The title names the folder and the last file for a while, then is the program's name again; Quick
    // Save's tip has the whole path.
    const QString prefix = QStringLiteral("Saved to %1: ").arg(QDir(folder.path()).dirName());
    QVERIFY2(w.windowTitle().startsWith(prefix), qPrintable(w.windowTitle()));
    const QString lastName = w.windowTitle().mid(prefix.size());
    QVERIFY2(quick.contains(lastName), qPrintable(lastName));
    QCOMPARE(w.quickSaveAction->toolTip(),
             QStringLiteral("Saved ") + QDir::toNativeSeparators(folder.filePath(lastName)));
    QTRY_COMPARE_WITH_TIMEOUT(w.windowTitle(), QStringLiteral("Snapwick"),
                              MainWindow::kSavedNoticeMilliseconds + 2000);
    QVERIFY(rig.errors.empty());
}

void SharingTest::quickSaveErrorIsShownAsSaveDumpsIs() {
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QString gone = parent.filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(gone));
    DumpedRig rig(12);
    MainWindow& w = *rig.window;
    rig.answerSaveDialog = [&](QFileDialog& dialog) {
        dialog.selectNameFilter(dialog.nameFilters().at(2));
        dialog.selectFile(gone + QStringLiteral("/shot.png"));
        return true;
    };
    QTest::mouseClick(w.saveDumpButton, Qt::LeftButton);
    QVERIFY(rig.errors.empty());
    QVERIFY(QDir(gone).removeRecursively());

    w.quickSaveAction->trigger();
    // The box that shows Save Dump's errors, with the create error's text.
    QCOMPARE(rig.errors.size(), std::size_t{1});
    QCOMPARE(rig.errors[0].icon, QMessageBox::Critical);
    QCOMPARE(rig.errors[0].caption, QStringLiteral("Snapwick"));
    // The whole path in the system's own form, as the file dialog shows it.
    const QRegularExpression createError(
        QStringLiteral("^Cannot create file \"%1[0-9]{8}-[0-9]{6}\\.png\"\\. No such file or directory\\.$")
            .arg(QRegularExpression::escape(QDir::toNativeSeparators(gone + QStringLiteral("/snapwick-")))));
    QVERIFY2(createError.match(rig.errors[0].text).hasMatch(), qPrintable(rig.errors[0].text));
    QCOMPARE(w.windowTitle(), QStringLiteral("Snapwick"));
    QVERIFY(!QFileInfo::exists(gone));
}

void SharingTest::saveDumpWritesTheEnlargedPicture() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    DumpedRig rig(13);
    MainWindow& w = *rig.window;
    QString name;
    rig.answerSaveDialog = [&](QFileDialog& dialog) {
        dialog.selectNameFilter(dialog.nameFilters().at(2));
        dialog.selectFile(folder.filePath(name));
        return true;
    };
    for (const int factor : {1, 4}) {
        name = QStringLiteral("at%1x.png").arg(factor);
        pickEnlargement(w, factor);
        QTest::mouseClick(w.saveDumpButton, Qt::LeftButton);
        QCOMPARE(contentOf(folder.filePath(name)), fileOf(enlarged(rig.dump(), factor), SavedKind::Png));
        QCOMPARE(w.pictureView->picture(),
                 snapwick::ToQImage(rig.dump()).convertToFormat(QImage::Format_RGB32));
    }
    QVERIFY(rig.errors.empty());
}

SNAPWICK_SHELL_TEST_MAIN(SharingTest)
#include "SharingTest.moc"
