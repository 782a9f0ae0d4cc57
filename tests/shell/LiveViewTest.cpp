// View > Live and View > Record driven through the window against an animated virtual phone: frames shown
// one after the other, every way the live view ends, and the recording read back with ffmpeg.
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <filesystem>

#include "HomeFolder.h"
#include "WindowRig.h"
#include "capture/Frames.h"
#include "support/FfmpegDecode.h"

using snapwick::MainWindow;
using snapwick::RgbPicture;
using snapwick::VirtualPhoneConfig;
using snapwick::testing::HomeFolder;
using snapwick::testing::ShownBox;
using snapwick::testing::WindowRig;

namespace {

// Longest wait, in milliseconds, for any condition polled by a QTRY macro. A condition that holds
// sooner ends the wait at once.
constexpr int kWaitMs = 20000;

// The picture group's caption when no live view runs: the 32 x 24 size of movingPhone, with no
// frame rate after it.
const QString kPlainCaption = QStringLiteral("Bitmap - 32 x 24");
// The error box expected when a chunk of a dump is lost. It is compared whole against the boxes
// the rig recorded.
const ShownBox kStreamReadError{QMessageBox::Critical, QStringLiteral("Snapwick"),
                                QStringLiteral("Stream read error.")};
// The error box expected when the phone's display size cannot be read.
const ShownBox kNoAnswer{QMessageBox::Critical, QStringLiteral("Snapwick"),
                         QStringLiteral("The phone did not answer the request for its display size.")};

// Over a full-speed link, as a phone's own: a few hundred frames a second. Over an unlimited one a recording
// held tens of thousands of frames by the time a test looked at it, and reading them back took 20 s.
VirtualPhoneConfig movingPhone() {
    VirtualPhoneConfig config;
    config.width = 32;
    config.height = 24;
    config.animate = true;
    config.link = snapwick::VirtualLink::FullSpeed;
    return config;
}

// Copies the bitmap row by row (y outer, x inner) into an RgbPicture, so it can be compared with
// the phone's own picture of a dump.
RgbPicture shownPicture(const snapwick::Bitmap& bitmap) {
    RgbPicture picture{bitmap.width(), bitmap.height(), {}};
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            picture.pixels.push_back(bitmap.pixel(x, y));
        }
    }
    return picture;
}

// Whether the window holds the picture of the phone's dump n.
bool holdsDump(const MainWindow& window, const snapwick::VirtualPhone& phone, int n) {
    // A window with no picture yet holds no dump. Otherwise only the pixel lists are compared,
    // which also requires equal pixel counts.
    return window.dumpBitmap() != nullptr &&
           shownPicture(*window.dumpBitmap()).pixels == phone.pictureOfDump(n).pixels;
}

// The recordings in a folder.
QStringList recordingsIn(const QString& folder, const QString& extension = QStringLiteral("png")) {
    // Matches snapwick-*.<extension>, files only, sorted by name. The extension is png unless
    // another one is asked for.
    return QDir(folder).entryList({QStringLiteral("snapwick-*.") + extension}, QDir::Files, QDir::Name);
}

// Checks the item of the group whose value is given, as a click on it does.
void choose(QActionGroup* group, int value) {
    // Uses trigger rather than setChecked, so the handlers connected to the action's triggered
    // signal run as they would on a click.
    for (QAction* item : group->actions()) {
        if (item->data().toInt() == value) {
            item->trigger();
            return;
        }
    }
    // Reached only when no item carries the value. QFAIL records the failure and returns from
    // choose itself.
    QFAIL("no such item");
}

}  // namespace

// Each test slot runs between init and cleanup, so every test gets a new temporary home with its
// own pictures folder, and the previous pictures setting is restored afterwards.
class LiveViewTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void viewMenuFollowsEdit();
    void liveShowsFrameAfterFrameWithItsRate();
    void liveEndsCleanly_data();
    void liveEndsCleanly();
    void failedDumpEndsLiveWithOneErrorBox_data();
    void failedDumpEndsLiveWithOneErrorBox();
    void javaKeysGoBeforeTheFirstFrameOnly();
    void recordingHoldsTheFramesShown();
    void recordingEndsWithLive();
    void recordingThatCannotBeMadeLeavesNoFile();
    void recordingThatCannotWriteKeepsItsFramesAndSaysWhy();
    void recordingGoesWhereTheLastSaveWent();
    void recordingSettingsChooseTheFormatRateAndSizeAndAreRemembered();
    void liveWaitsForAPhoneThatWentAwayAndGoesOnWhenItIsBack();
    void switchingLiveOffEndsTheWaitForThePhone();

  private:
    // Connects the rig's phone and switches Live on. It checks that Live is enabled once connected
    // and checked after the trigger.
    void startLive(WindowRig& rig);
    // The recording of that name in the pictures folder, as ffmpeg reads it.
    snapwick::testing::DecodedAnimation decodedRecording(const QString& name) const;
    // The home folder, with a pictures folder in it, for the recordings.
    std::unique_ptr<QTemporaryDir> home_;
    // Declared after home_, so it would also be destroyed first. cleanup resets both, in that same
    // order.
    std::unique_ptr<HomeFolder> homeFolder_;
    // The Pictures folder under home_, created in init. Recordings are looked for here unless a
    // test names another folder.
    QString pictures_;
};

// A phone unplugged during Live and Record: the window says it waits, keeps the picture and the recording,
// and goes on by itself when the same phone is back; the frames of before and after make one recording.
void LiveViewTest::liveWaitsForAPhoneThatWentAwayAndGoesOnWhenItIsBack() {
    snapwick::testing::PhoneDesk desk;
    // The phone sits on a desk rather than inside the rig, so the test can pull it out and plug
    // one back in while the window runs.
    desk.plug(movingPhone());
    WindowRig rig(desk);
    MainWindow& w = *rig.window;
    startLive(rig);
    w.recordAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w.dumpBitmap() != nullptr, kWaitMs);
    // Blocks this thread for 100 ms without running the event loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // Index 0 is the only phone plugged.
    desk.pull(0);
    QTRY_COMPARE_WITH_TIMEOUT(w.windowTitle(), QStringLiteral("Waiting for the phone"), kWaitMs);
    QVERIFY(w.liveAction->isChecked());
    QVERIFY(w.recordAction->isChecked());
    QVERIFY(w.dumpBitmap() != nullptr);
    QCOMPARE(rig.errors, std::vector<ShownBox>{});

    // Dumps are counted on the phone returned by this plug. Three of them show that the live view
    // went on by itself.
    snapwick::VirtualPhone& back = desk.plug(movingPhone());
    QTRY_VERIFY_WITH_TIMEOUT(back.dumpsAnswered() >= 3, kWaitMs);
    QVERIFY2(w.windowTitle().startsWith(QStringLiteral("Recording snapwick-")), qPrintable(w.windowTitle()));
    w.liveAction->trigger();
    QCOMPARE(rig.errors, std::vector<ShownBox>{});
    const QStringList recorded = recordingsIn(pictures_);
    // A single file means the frames from after the phone came back went into the same recording,
    // not into a second one.
    QCOMPARE(recorded.size(), qsizetype{1});
#ifndef Q_OS_WIN
    const snapwick::testing::DecodedAnimation decoded = decodedRecording(recorded.front());
    QVERIFY2(decoded.problem.empty(), decoded.problem.c_str());
    QVERIFY2(decoded.frames.size() >= 4, "frames from before the phone went away and after it came back");
#endif
}

void LiveViewTest::recordingSettingsChooseTheFormatRateAndSizeAndAreRemembered() {
    {
        WindowRig rig(movingPhone());
        MainWindow& w = *rig.window;
        // The GIF format, 10 frames a second and an enlargement of 2 are chosen before Live
        // starts. The enlargement turns the 32 x 24 phone into the 64 x 48 checked below.
        choose(w.recordingFormatGroup, static_cast<int>(snapwick::RecordingFormat::Gif));
        choose(w.frameRateGroup, 10);
        choose(w.enlargementGroup, 2);
        startLive(rig);
        QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() >= 2, kWaitMs);
        w.recordAction->trigger();
        QVERIFY2(w.windowTitle().endsWith(QStringLiteral(".gif")), qPrintable(w.windowTitle()));
        // About 450 ms of recording at 10 frames a second gives roughly four or five frames, which
        // is why the bounds below are 3 to 7.
        QTest::qWait(450);
        w.liveAction->trigger();
        QCOMPARE(rig.errors, std::vector<ShownBox>{});
    }
    const QStringList recorded = recordingsIn(pictures_, QStringLiteral("gif"));
    QCOMPARE(recorded.size(), qsizetype{1});
    {
        // A new window on a new rig must come up with the format and frame rate chosen above
        // already checked.
        WindowRig again(movingPhone());
        QCOMPARE(again.window->recordingFormatGroup->checkedAction()->data().toInt(),
                 static_cast<int>(snapwick::RecordingFormat::Gif));
        QCOMPARE(again.window->frameRateGroup->checkedAction()->data().toInt(), 10);
        QVERIFY(!again.window->changesOnlyAction->isChecked());
    }
    // Removes the remembered recording settings, so later tests start from the window's defaults.
    QSettings().remove(QStringLiteral("recording"));
#ifndef Q_OS_WIN
    const snapwick::testing::DecodedAnimation decoded = decodedRecording(recorded.front());
    QVERIFY2(decoded.problem.empty(), decoded.problem.c_str());
    QCOMPARE(decoded.codec, std::string("gif"));
    QCOMPARE(decoded.width, 64);
    QCOMPARE(decoded.height, 48);
    // About half a second at a steady 10 frames a second.
    QVERIFY2(decoded.frames.size() >= 3 && decoded.frames.size() <= 7,
             qPrintable(QString::number(decoded.frames.size())));
    for (const double seconds : decoded.durations) {
        // Each frame lasts 1/10 s. QCOMPARE on doubles allows a tiny rounding difference.
        QCOMPARE(seconds, 0.1);
    }
#endif
}

void LiveViewTest::switchingLiveOffEndsTheWaitForThePhone() {
    snapwick::testing::PhoneDesk desk;
    desk.plug(movingPhone());
    WindowRig rig(desk);
    MainWindow& w = *rig.window;
    startLive(rig);
    QTRY_VERIFY_WITH_TIMEOUT(w.dumpBitmap() != nullptr, kWaitMs);
    desk.pull(0);
    QTRY_COMPARE_WITH_TIMEOUT(w.windowTitle(), QStringLiteral("Waiting for the phone"), kWaitMs);

    // Switching Live off while the window waits for the phone ends the wait: the title goes
    // straight back to the plain one.
    w.liveAction->trigger();
    QCOMPARE(w.windowTitle(), QStringLiteral("Snapwick"));
    snapwick::VirtualPhone& back = desk.plug(movingPhone());
    // Gives the window 600 ms to reach the new phone if it were still waiting. The phone staying
    // closed shows that it is not.
    QTest::qWait(600);
    QVERIFY2(!back.isOpen(), "the wait ended with Live");
    QCOMPARE(rig.errors, std::vector<ShownBox>{});
}

void LiveViewTest::init() {
    // A new temporary home for each test, removed in cleanup.
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    homeFolder_ = std::make_unique<HomeFolder>(home_->path());
    pictures_ = homeFolder_->pictures();
    // HomeFolder does not create the pictures folder, so it is made here.
    QVERIFY(QDir().mkpath(pictures_));
    // Qt's pictures location must now be this folder: through HOME and XDG_CONFIG_HOME on Linux,
    // and through the registry value on Windows.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), pictures_);
}

void LiveViewTest::cleanup() {
    // The previous pictures setting is restored before the temporary home is deleted.
    homeFolder_.reset();
    home_.reset();
}

snapwick::testing::DecodedAnimation LiveViewTest::decodedRecording(const QString& name) const {
    // The decoded frames go under home_, not the pictures folder, so they never show up among the
    // files counted there.
    const std::filesystem::path work = std::filesystem::path(home_->path().toStdString()) / "frames";
    std::filesystem::create_directories(work);
    return snapwick::testing::DecodeWithFfmpeg(
        std::filesystem::path(pictures_.toStdString()) / name.toStdString(), work);
}

void LiveViewTest::startLive(WindowRig& rig) {
    rig.connectPhone();
    QVERIFY(rig.window->liveAction->isEnabled());
    rig.window->liveAction->trigger();
    QVERIFY(rig.window->liveAction->isChecked());
}

void LiveViewTest::viewMenuFollowsEdit() {
    WindowRig rig(movingPhone());
    MainWindow& w = *rig.window;
    const QList<QAction*> menus = w.mainMenu->actions();
    QVERIFY(menus.size() >= 3);
    // View is the third item of the menu bar.
    QCOMPARE(menus.at(2), w.viewMenu->menuAction());
    QCOMPARE(w.viewMenu->title(), QStringLiteral("&View"));
    // Live is View's first item and Record its second.
    QCOMPARE(w.viewMenu->actions().mid(0, 2), (QList<QAction*>{w.liveAction, w.recordAction}));
    QCOMPARE(w.liveAction->text(), QStringLiteral("&Live"));
    QCOMPARE(w.liveAction->shortcut(), QKeySequence(Qt::Key_F5));
    QCOMPARE(w.recordAction->text(), QStringLiteral("&Record"));
    // Before a connect, both items are checkable, unchecked and disabled.
    for (QAction* action : {w.liveAction, w.recordAction}) {
        QVERIFY(action->isCheckable());
        QVERIFY(!action->isChecked());
        QVERIFY(!action->isEnabled());
    }
    // F5 is no key of the specified menus and buttons.
    for (QAction* other :
         {w.connectAction, w.disconnectAction, w.exitAction, w.javaModeAction, w.aboutAction}) {
        // F5 must reach Live alone, so none of these other actions may have it as a shortcut.
        QVERIFY(other->shortcut() != w.liveAction->shortcut());
    }
    rig.connectPhone();
    QVERIFY(w.liveAction->isEnabled());
    // Record is enabled only while Live runs, and it becomes disabled again when Live is switched
    // off.
    QVERIFY2(!w.recordAction->isEnabled(), "only while Live runs");
    w.liveAction->trigger();
    QVERIFY(w.recordAction->isEnabled());
    w.liveAction->trigger();
    QVERIFY(!w.recordAction->isEnabled());
}

void LiveViewTest::liveShowsFrameAfterFrameWithItsRate() {
    WindowRig rig(movingPhone());
    MainWindow& w = *rig.window;
    startLive(rig);
    // Each frame is shown as it completes: the window holds the picture of every dump in turn.
    for (int frame = 0; frame < 4; ++frame) {
        // For frame 0 this waits for one answered dump, for frame 1 for two, and so on.
        QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() > frame, kWaitMs);
        // The window must come to hold the latest dump. The phone having already answered a
        // further dump also ends the wait, since the shown frame may then have moved on.
        QTRY_VERIFY_WITH_TIMEOUT(holdsDump(w, rig.phone(), rig.phone().dumpsAnswered() - 1) ||
                                     rig.phone().dumpsAnswered() > frame + 1,
                                 kWaitMs);
    }
    // The caption ends with a rate that has exactly one decimal, for example "12.5 fps".
    const QRegularExpression withRate(QStringLiteral("^Bitmap - 32 x 24 - [0-9]+\\.[0-9] fps$"));
    QVERIFY2(withRate.match(w.pictureGroup->title()).hasMatch(), qPrintable(w.pictureGroup->title()));
    QVERIFY(w.saveDumpButton->isEnabled());
    QVERIFY(w.dumpButton->isEnabled());
    QVERIFY(rig.errors.empty());
    w.liveAction->trigger();
    // Once Live is off, the rate is dropped from the caption.
    QCOMPARE(w.pictureGroup->title(), kPlainCaption);
}

void LiveViewTest::liveEndsCleanly_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("midDump");
    // Four ways of ending, each tried between frames and in the middle of a dump: eight rows.
    for (const bool midDump : {false, true}) {
        const char* when = midDump ? "in the middle of a dump" : "between frames";
        QTest::addRow("switched off %s", when) << "off" << midDump;
        QTest::addRow("Esc %s", when) << "esc" << midDump;
        QTest::addRow("Dissconnect %s", when) << "dissconnect" << midDump;
        QTest::addRow("window closed %s", when) << "close" << midDump;
    }
}

void LiveViewTest::liveEndsCleanly() {
    QFETCH(QString, way);
    QFETCH(bool, midDump);
    WindowRig rig(movingPhone());
    MainWindow& w = *rig.window;
    const auto end = [&] {
        if (way == "off") {
            w.liveAction->trigger();
        } else if (way == "esc") {
            // The key goes straight to the window widget here, not through the window system.
            QTest::keyClick(&w, Qt::Key_Escape);
        } else if (way == "dissconnect") {
            w.disconnectAction->trigger();
        } else {
            w.close();
        }
    };
    bool ended = false;
    int dumpsAtTheEnd = -1;
    if (midDump) {
        // Chunk 2 of 4, a few frames in: the dump goes on after the pump that ends the live view.
        connect(w.progressBar, &QProgressBar::valueChanged, &w, [&](int position) {
            // The ended flag makes this fire once: at progress position 2, and only after three
            // dumps have been answered.
            if (!ended && position == 2 && rig.phone().dumpsAnswered() >= 3) {
                ended = true;
                dumpsAtTheEnd = rig.phone().dumpsAnswered();
                // A zero-delay single shot runs end from the event loop after this valueChanged
                // handler has returned, not inside it.
                QTimer::singleShot(0, end);
            }
        });
    }
    startLive(rig);
    if (!midDump) {
        QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() >= 3, kWaitMs);
        dumpsAtTheEnd = rig.phone().dumpsAnswered();
        end();
        ended = true;
    }
    // In the middle-of-a-dump rows, ended is set by the progress handler, so the test waits for
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(ended, kWaitMs);
    // Any dump requested after the end would show up in the count within these 200 ms.
    QTest::qWait(200);

    QCOMPARE(rig.phone().dumpsAnswered(), dumpsAtTheEnd);
    QVERIFY(!w.liveAction->isChecked());
    QVERIFY(!w.recordAction->isEnabled());
    QCOMPARE(rig.errors, std::vector<ShownBox>{});
    QCOMPARE(w.pictureGroup->title(), kPlainCaption);
    QVERIFY(!w.commandRunning());
    // Ended in the middle of a dump, the dump stops after the read in progress and shows nothing: the
    // frame before it is the last one.
    const int lastFrame = dumpsAtTheEnd - (midDump ? 2 : 1);
    if (way == "off" || way == "esc") {
        QVERIFY(w.liveAction->isEnabled());
        QVERIFY(rig.channel().isOpen());
        QVERIFY(holdsDump(w, rig.phone(), lastFrame));
        // The live view can start again.
        w.liveAction->trigger();
        // Waits for more than one new dump, so at least one full frame is taken after the restart.
        QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() > dumpsAtTheEnd + 1, kWaitMs);
        w.liveAction->trigger();
    } else if (way == "dissconnect") {
        QVERIFY(!w.liveAction->isEnabled());
        QVERIFY(!rig.phone().isOpen());
        // A disconnect ends with the box saying the connection closed, and with no error box.
        QCOMPARE(rig.boxes.back().text, QStringLiteral("Connection closed..."));
        QVERIFY(holdsDump(w, rig.phone(), lastFrame));
    } else {
        QVERIFY(!w.isVisible());
        QVERIFY(!rig.phone().isOpen());
        // Closing the window leads to exactly one end request.
        QCOMPARE(rig.endRequests, 1);
    }
}

void LiveViewTest::failedDumpEndsLiveWithOneErrorBox_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<ShownBox>("error");
    // Two ways a dump can fail, each paired with the single error box it must produce.
    QTest::newRow("chunk lost") << "chunk" << kStreamReadError;
    QTest::newRow("no geometry") << "geometry" << kNoAnswer;
}

void LiveViewTest::failedDumpEndsLiveWithOneErrorBox() {
    QFETCH(QString, fault);
    QFETCH(ShownBox, error);
    WindowRig rig(movingPhone());
    MainWindow& w = *rig.window;
    startLive(rig);
    QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() >= 3, kWaitMs);
    if (fault == "chunk") {
        // Chunk 1 of the next dump fails.
        rig.phone().faults().failedChunk = 1;
    } else {
        rig.phone().faults().geometryReadFails = true;
    }
    const int dumpsBefore = rig.phone().dumpsAnswered();
    // Nothing here switches Live off: the failed dump must end it by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!w.liveAction->isChecked(), kWaitMs);
    QTest::qWait(200);
    // Exactly one box, the expected one. A box repeated on later frames would fail the comparison.
    QCOMPARE(rig.errors, std::vector<ShownBox>{error});
    QVERIFY(!w.recordAction->isEnabled());
    QVERIFY2(w.liveAction->isEnabled(), "still connected: Live can be tried again");
    QCOMPARE(w.pictureGroup->title(), kPlainCaption);
    // The last complete frame stays, for Save Dump.
    QVERIFY(holdsDump(w, rig.phone(), dumpsBefore - 1));
    QVERIFY(w.saveDumpButton->isEnabled());
}

void LiveViewTest::javaKeysGoBeforeTheFirstFrameOnly() {
    WindowRig rig(movingPhone());
    MainWindow& w = *rig.window;
    // The JAVA box is ticked before Live starts, so the first dump is preceded by the exit key
    // press.
    w.javaCheckBox->setChecked(true);
    startLive(rig);
    QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() >= 4, kWaitMs);
    w.liveAction->trigger();
    const std::vector<std::uint8_t> exitKey(snapwick::kExitKeyPress.begin(), snapwick::kExitKeyPress.end());
    const auto& frames = rig.phone().framesWritten();
    // Over at least four dumps, the exit key press must be written exactly once.
    QCOMPARE(std::count(frames.begin(), frames.end(), exitKey), 1);
    QVERIFY2(w.javaCheckBox->isChecked(), "the box stays as the user left it");
}

// The frames of the recording are frames the window showed, one dump after the other.
void LiveViewTest::recordingHoldsTheFramesShown() {
    WindowRig rig(movingPhone());
    MainWindow& w = *rig.window;
    startLive(rig);
    QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() >= 2, kWaitMs);
    w.recordAction->trigger();
    QVERIFY(w.recordAction->isChecked());
    // The state first, then the file's own name; the whole path in the Record item's tip.
    const QRegularExpression recordingTitle(QStringLiteral("^Recording (snapwick-[0-9]{8}-[0-9]{6}\\.png)$"));
    const QRegularExpressionMatch title = recordingTitle.match(w.windowTitle());
    QVERIFY2(title.hasMatch(), qPrintable(w.windowTitle()));
    const QString recordingName = title.captured(1);
    // The tool tip gives the full path with native separators.
    QCOMPARE(w.recordAction->toolTip(),
             QStringLiteral("Recording into ") +
                 QDir::toNativeSeparators(pictures_ + QLatin1Char('/') + recordingName));
    const int dumpsAtStart = rig.phone().dumpsAnswered();
    QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() >= dumpsAtStart + 6, kWaitMs);
    // From its first frame on, the recording is a complete file under its own name.
    QCOMPARE(recordingsIn(pictures_).size(), qsizetype{1});
    w.recordAction->trigger();
    QVERIFY(!w.recordAction->isChecked());
    QCOMPARE(w.windowTitle(), QStringLiteral("Snapwick"));
    const int dumpsAtEnd = rig.phone().dumpsAnswered();
    QVERIFY2(w.liveAction->isChecked(), "Live goes on");
    w.liveAction->trigger();
    QCOMPARE(rig.errors, std::vector<ShownBox>{});

    const QStringList recorded = recordingsIn(pictures_);
    QCOMPARE(recorded, QStringList{recordingName});
    QVERIFY2(!w.recordAction->toolTip().contains(recordingName), "the tip names no finished recording");
    // Hidden files are counted too, so the folder must hold nothing but the recording.
    QCOMPARE(QDir(pictures_).entryList(QDir::Files | QDir::Hidden).size(), qsizetype{1});
#ifdef Q_OS_WIN
    QSKIP("ffmpeg reads the recording back in the Linux build; the Windows one writes it with the same code");
#endif
    const snapwick::testing::DecodedAnimation decoded = decodedRecording(recorded.front());
    QVERIFY2(decoded.problem.empty(), decoded.problem.c_str());
    QCOMPARE(decoded.codec, std::string("apng"));
    // Each decoded frame has its own duration.
    QCOMPARE(decoded.durations.size(), decoded.frames.size());
    QVERIFY(decoded.frames.size() >= 5);
    // Find the dump of the first frame; the others follow it without a gap.
    int first = -1;
    // The search starts one dump before recording began, since the frame on screen at that moment
    // may be the first one recorded. For example, with dumpsAtStart at 5, it tries dumps 4 up to
    // dumpsAtEnd - 1.
    for (int n = dumpsAtStart - 1; n < dumpsAtEnd && first < 0; ++n) {
        if (decoded.frames.front() == snapwick::testing::RgbBytes(rig.phone().pictureOfDump(n))) {
            first = n;
        }
    }
    QVERIFY2(first >= 0, "the first frame is no picture the phone showed while recording");
    // Frame i must be dump first + i, so no dump was skipped or repeated.
    for (std::size_t i = 0; i < decoded.frames.size(); ++i) {
        QVERIFY2(
            decoded.frames[i] ==
                snapwick::testing::RgbBytes(rig.phone().pictureOfDump(first + static_cast<int>(i))),
            qPrintable(QStringLiteral("frame %1 is not dump %2").arg(i).arg(first + static_cast<int>(i))));
    }
}

void LiveViewTest::recordingEndsWithLive() {
    WindowRig rig(movingPhone());
    MainWindow& w = *rig.window;
    startLive(rig);
    QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() >= 1, kWaitMs);
    for (int recording = 0; recording < 2; ++recording) {
        // The second round switches Live back on, because switching it off ended the first round.
        if (!w.liveAction->isChecked()) {
            w.liveAction->trigger();
        }
        w.recordAction->trigger();
        const int dumpsAtStart = rig.phone().dumpsAnswered();
        QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() >= dumpsAtStart + 3, kWaitMs);
        // Switching Live off ends the recording too: Record is unchecked and disabled, and the
        // title is reset.
        w.liveAction->trigger();
        QVERIFY(!w.recordAction->isChecked());
        QVERIFY(!w.recordAction->isEnabled());
        QCOMPARE(w.windowTitle(), QStringLiteral("Snapwick"));
    }
    // Two recordings, the second never over the first, even within the same second.
    QCOMPARE(recordingsIn(pictures_).size(), qsizetype{2});
    QCOMPARE(rig.errors, std::vector<ShownBox>{});
}

void LiveViewTest::recordingThatCannotBeMadeLeavesNoFile() {
    // On Windows, HomeFolder cannot move HOME, so this test cannot take the home folder away.
    if (!HomeFolder::homeMoves) {
        QSKIP("the home folder is the user's profile here, which a test cannot take away");
    }
    WindowRig rig(movingPhone());
    MainWindow& w = *rig.window;
    // No pictures folder and a home folder that is not there: the file cannot be made.
    const QString missing = home_->filePath(QStringLiteral("gone"));
    // Moves HOME after HomeFolder set it; HomeFolder restores the original value in cleanup.
    qputenv("HOME", QFile::encodeName(missing));
    // With Pictures gone and HOME pointing nowhere, the recording file cannot be created.
    QVERIFY(QDir(pictures_).removeRecursively());
    startLive(rig);
    QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() >= 1, kWaitMs);
    w.recordAction->trigger();
    QVERIFY(!w.recordAction->isChecked());
    // Exactly one error box, and Record does not stay checked.
    QCOMPARE(rig.errors.size(), std::size_t{1});
    // Named as Quick Save names it: in the pictures folder, when neither it nor home is there.
    QVERIFY2(rig.errors.front().text.startsWith(QStringLiteral("Cannot create file \"") + missing +
                                                QStringLiteral("/Pictures/snapwick-")),
             qPrintable(rig.errors.front().text));
    QVERIFY2(w.liveAction->isChecked(), "Live goes on");
    w.liveAction->trigger();
    // The temporary home must be left empty: neither the Pictures folder nor any partial file was
    // recreated.
    QCOMPARE(QDir(home_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{});
}

// A file that may grow no more, as on a full disk: the frames before stay a complete recording.
void LiveViewTest::recordingThatCannotWriteKeepsItsFramesAndSaysWhy() {
#ifdef Q_OS_WIN
    QSKIP("a file size limit is a POSIX matter; the Windows build writes with the same code");
#else
    WindowRig rig(movingPhone());
    MainWindow& w = *rig.window;
    startLive(rig);
    QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() >= 1, kWaitMs);
    w.recordAction->trigger();
    const int dumpsAtStart = rig.phone().dumpsAnswered();
    QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() >= dumpsAtStart + 3, kWaitMs);
    QCOMPARE(recordingsIn(pictures_).size(), qsizetype{1});
    const QString path = QDir(pictures_).filePath(recordingsIn(pictures_).front());

    // SIGXFSZ ignored: a write past the limit fails with EFBIG instead of ending the test.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // The limit is set to the file's current size, so the recording's next write past it fails.
    limited.rlim_cur = static_cast<rlim_t>(QFileInfo(path).size());
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The write failure must switch Record off by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!w.recordAction->isChecked(), kWaitMs);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    // Live may or may not still be running after the recording stopped, so it is switched off only
    // if it is.
    if (w.liveAction->isChecked()) {
        w.liveAction->trigger();
    }

    QCOMPARE(rig.errors.size(), std::size_t{1});
    // Capture 1 is the file that could not be written, capture 2 the number of frames kept, and
    // capture 3 where they were kept. Both paths must be the recording itself.
    const QRegularExpressionMatch said =
        QRegularExpression(
            QStringLiteral("^The recording stopped: cannot write \"(.*)\": File too large; its "
                           "([0-9]+) frames are kept in (.*)\\.$"))
            .match(rig.errors.front().text);
    QVERIFY2(said.hasMatch(), qPrintable(rig.errors.front().text));
    QCOMPARE(said.captured(1), path);
    QCOMPARE(said.captured(3), path);
    const snapwick::testing::DecodedAnimation decoded = decodedRecording(QFileInfo(path).fileName());
    QVERIFY2(decoded.problem.empty(), decoded.problem.c_str());
    // The file must hold exactly as many frames as the message says.
    QCOMPARE(decoded.frames.size(), static_cast<std::size_t>(said.captured(2).toInt()));
#endif
}

// As Quick Save's files do: after a Save Dump into another folder, the recording goes there too.
void LiveViewTest::recordingGoesWhereTheLastSaveWent() {
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    WindowRig rig(movingPhone());
    MainWindow& w = *rig.window;
    startLive(rig);
    QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() >= 2, kWaitMs);
    w.liveAction->trigger();
    rig.answerSaveDialog = [&](QFileDialog& dialog) {
        // Picks the first file type and the name "kept". The check below expects the .bmp
        // extension to be added to it.
        dialog.selectNameFilter(dialog.nameFilters().at(0));
        dialog.selectFile(elsewhere.filePath(QStringLiteral("kept")));
        return true;
    };
    QTest::mouseClick(w.saveDumpButton, Qt::LeftButton);
    QVERIFY(QFileInfo::exists(elsewhere.filePath(QStringLiteral("kept.bmp"))));

    // Live was switched off for the save, so it is switched back on before Record, which is
    // enabled only while Live runs.
    w.liveAction->trigger();
    w.recordAction->trigger();
    const int dumpsAtStart = rig.phone().dumpsAnswered();
    QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() >= dumpsAtStart + 2, kWaitMs);
    w.liveAction->trigger();
    // The recording follows the last save into the other folder and leaves the pictures folder
    // empty.
    QCOMPARE(recordingsIn(elsewhere.path()).size(), qsizetype{1});
    QVERIFY(recordingsIn(pictures_).isEmpty());
    QCOMPARE(rig.errors, std::vector<ShownBox>{});
}

SNAPWICK_SHELL_TEST_MAIN(LiveViewTest)
#include "LiveViewTest.moc"
