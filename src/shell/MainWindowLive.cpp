// The main window's live view: View > Live repeats the dump on the connected phone and shows each frame as
// it completes; View > Record writes the frames into a recording (Settings > Recording) while Live runs.
#include <QDir>
#include <QFileInfo>
#include <ctime>

#include "common/Errors.h"
#include "export/AutoName.h"
#include "phonelink/Connect.h"
#include "phonelink/PhoneChoice.h"
#include "shell/MainWindow.h"
#include "shell/SnapwickApplication.h"

namespace snapwick {

namespace {

// Why a recording ended early, and what of it is kept.
std::string recordingEndText(const FrameRecorder& recording, const std::string& cause) {
    std::string text = "The recording stopped: " + cause;
    if (!recording.playableWhileRecording()) {
        text += "; an unfinished MP4 video is not kept";
    } else if (recording.frameCount() > 0) {
        text +=
            "; its " + std::to_string(recording.frameCount()) + " frames are kept in " + recording.target();
    }
    return text;
}

}  // namespace

void MainWindow::addLiveView() {
    viewMenu = insertMenu("viewMenu", QStringLiteral("&View"));
    liveAction = viewMenu->addAction(QStringLiteral("&Live"));
    liveAction->setObjectName(QStringLiteral("liveAction"));
    liveAction->setCheckable(true);
    liveAction->setShortcut(QKeySequence(Qt::Key_F5));
    // Enabled with Dump, by a connect.
    liveAction->setEnabled(false);
    recordAction = viewMenu->addAction(QStringLiteral("&Record"));
    recordAction->setObjectName(QStringLiteral("recordAction"));
    recordAction->setCheckable(true);
    recordAction->setEnabled(false);
    // The Record item's tip names the whole path of the recording being made.
    viewMenu->setToolTipsVisible(true);
    live_.tick.setSingleShot(true);
    live_.tick.setInterval(0);
    connect(&live_.tick, &QTimer::timeout, this, &MainWindow::liveTick);
    live_.awaitTick.setInterval(250);
    connect(&live_.awaitTick, &QTimer::timeout, this, &MainWindow::lookForAwaitedPhone);
    connect(liveAction, &QAction::triggered, this, &MainWindow::toggleLive);
    connect(recordAction, &QAction::triggered, this, &MainWindow::toggleRecording);
}

void MainWindow::toggleLive() {
    if (!liveAction->isChecked()) {
        stopLive();
        return;
    }
    if (live_.dumps) {
        return;
    }
    // The Java keys, when the box is ticked now, go before the first frame only.
    DumpObserver& observer = *this;
    live_.dumps = std::make_shared<LiveDumps>(dump_, observer, javaCheckBox->isChecked());
    live_.phone = openPhoneEntry();
    recordAction->setEnabled(true);
    if (!live_.dumpRunning) {
        live_.tick.start();
    }
}

void MainWindow::liveTick() {
    if (!live_.dumps || live_.dumpRunning || live_.awaited) {
        return;
    }
    live_.dumpRunning = true;
    runCommand(std::function<void()>([this] { takeLiveFrame(); }));
    live_.dumpRunning = false;
    if (live_.dumps && !live_.awaited) {
        live_.tick.start();
    }
}

void MainWindow::takeLiveFrame() {
    // Held here, so that a live view ended during the dump cannot take the dumps object from under it.
    const std::shared_ptr<LiveDumps> dumps = live_.dumps;
    const auto stillLive = [&] { return live_.dumps == dumps; };
    DumpOutcome outcome = DumpOutcome::Refused;
    try {
        outcome = dumps->next(dumpBitmap_);
    } catch (const std::exception&) {
        // A live view ended meanwhile (switched off, Dissconnect, the window closed) may have cut the dump
        // short by closing the device: that is no failure to show.
        if (!stillLive()) {
            showPlainCaption(*dumps);
            return;
        }
        if (awaitPhoneGone()) {
            return;
        }
        stopLive();
        showPlainCaption(*dumps);
        throw;
    }
    if (!stillLive()) {
        // The frame completed after Live was switched off: it is shown, as a Dump's would be, but not
        // recorded, and the caption is the plain one again.
        showPlainCaption(*dumps);
        return;
    }
    switch (outcome) {
        case DumpOutcome::Completed:
            recordLiveFrame(*dumps);
            break;
        case DumpOutcome::NoGeometry:
            if (awaitPhoneGone()) {
                break;
            }
            stopLive();
            showPlainCaption(*dumps);
            throw PhoneReplyError(kNoGeometryMessage);
        case DumpOutcome::Stopped:
            // Esc: the live view ends with the frame it was taking, which shows nothing.
            stopLive();
            showPlainCaption(*dumps);
            break;
        case DumpOutcome::Refused:
            // A dump of the Dump button is running; the next tick tries again.
            break;
    }
}

void MainWindow::recordLiveFrame(const LiveDumps& dumps) {
    if (!live_.recording) {
        return;
    }
    if (const std::optional<std::string> refused = live_.recording->refusal(*dumpBitmap_)) {
        finishRecording();
        throw SnapwickError(*refused);
    }
    try {
        live_.recording->addFrame(*dumpBitmap_, dumps.lastFrameAt());
    } catch (const SnapwickError& e) {
        // The file cannot take the frame: the recording ends with the frames before it, which stay a
        // complete file.
        const std::unique_ptr<FrameRecorder> recording = std::move(live_.recording);
        recordAction->setChecked(false);
        setWindowTitle(plainTitle());
        throw SnapwickError(recordingEndText(*recording, e.cause()));
    }
}

std::optional<PhoneEntry> MainWindow::openPhoneEntry() {
    try {
        return OpenPhoneEntry(services_.channel, services_.phones);
    } catch (const std::exception&) {
        // No list, no telling which phone it is: a phone that goes away then ends the live view.
        return std::nullopt;
    }
}

bool MainWindow::awaitPhoneGone() {
    if (!live_.phone) {
        return false;
    }
    const auto listed = [this] {
        try {
            return FindSamePhone(services_.phones.list(), *live_.phone, kPhoneMask).has_value();
        } catch (const std::exception&) {
            return true;
        }
    };
    // The failed transfer can come a moment before the system takes the phone off its list.
    if (listed() && (!services_.phones.waitForChange(std::chrono::milliseconds(300)) || listed())) {
        return false;
    }
    services_.channel.close();
    live_.awaited = live_.phone;
    // Short enough for the narrow title bar to show whole.
    setWindowTitle(QStringLiteral("Waiting for the phone"));
    live_.awaitTick.start();
    return true;
}

void MainWindow::lookForAwaitedPhone() {
    if (!live_.dumps || !live_.awaited || live_.dumpRunning) {
        return;
    }
    if (!services_.phones.waitForChange(std::chrono::milliseconds(0))) {
        return;
    }
    std::optional<PhoneEntry> back;
    try {
        back = ReopenSamePhone(services_.channel, services_.phones, *live_.awaited);
    } catch (const std::exception&) {
        // A list that cannot be read now may be read at the next look.
    }
    if (!back) {
        return;
    }
    live_.phone = back;
    stopAwaitingPhone();
    live_.tick.start();
}

void MainWindow::stopAwaitingPhone() {
    live_.awaitTick.stop();
    if (live_.awaited) {
        live_.awaited.reset();
        setWindowTitle(live_.recording ? recordingTitle() : plainTitle());
    }
}

void MainWindow::stopLive() {
    stopAwaitingPhone();
    live_.tick.stop();
    if (live_.dumpRunning) {
        // The frame being taken ends after the read in progress instead of holding the window to its end.
        dump_.stop();
    }
    const std::shared_ptr<LiveDumps> dumps = std::move(live_.dumps);
    liveAction->setChecked(false);
    recordAction->setEnabled(false);
    if (live_.recording) {
        try {
            finishRecording();
        } catch (const std::exception& error) {
            SnapwickApplication::reportError(QString::fromStdString(error.what()));
        }
    }
    // A dump still running sets the caption once more when it returns; the plain one follows it then.
    if (dumps && !live_.dumpRunning) {
        showPlainCaption(*dumps);
    }
}

void MainWindow::showPlainCaption(const LiveDumps& dumps) {
    if (dumps.plainCaption()) {
        captionChanged(*dumps.plainCaption());
    }
}

void MainWindow::toggleRecording() {
    runCommand(std::function<void()>([this] {
        if (recordAction->isChecked()) {
            startRecording();
        } else {
            finishRecording();
        }
    }));
}

void MainWindow::startRecording() {
    try {
        const RecordingSettings settings = recordingSettings();
        live_.recording = RecordIntoFile(
            FreeAutoOutputName(quickSaveFolder(), std::time(nullptr), RecordingExtension(settings.format)),
            settings);
    } catch (const std::exception&) {
        recordAction->setChecked(false);
        throw;
    }
    setWindowTitle(recordingTitle());
    recordAction->setToolTip(
        QStringLiteral("Recording into %1")
            .arg(QDir::toNativeSeparators(QFile::decodeName(live_.recording->target().c_str()))));
}

// The state first and the file's own name after it, which the narrow title bar shows; the whole path is
// the Record item's tip.
QString MainWindow::recordingTitle() const {
    const QString name = QFileInfo(QFile::decodeName(live_.recording->target().c_str())).fileName();
    return QStringLiteral("Recording ") + name;
}

// A recording without a frame leaves no file.
void MainWindow::finishRecording() {
    const std::unique_ptr<FrameRecorder> recording = std::move(live_.recording);
    recordAction->setChecked(false);
    recordAction->setToolTip(QString());
    setWindowTitle(plainTitle());
    if (recording && recording->hasFrames()) {
        recording->finish(FrameRecorder::Clock::now());
    }
}

}  // namespace snapwick
