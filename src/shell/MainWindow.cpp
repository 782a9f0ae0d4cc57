#include "shell/MainWindow.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>
#include <utility>

#include "shell/AboutDialog.h"
#include "shell/BitmapImage.h"
#include "shell/Look.h"
#include "shell/SnapwickApplication.h"
#include "shell/WindowPlace.h"

namespace snapwick {

namespace {

const QString kJavaNoticeCaption = QStringLiteral("JAVA AutoScreen option :");
const QString kJavaNotice = QStringLiteral(
    "[EN]\n"
    "Check that option only for JAVA applications!\n"
    "Need do that once time for every Runned JAVA\n"
    "[RU]\n"
    "Выбирайте данную опцию только для снятия скриншота из ЯВА приложений!\n"
    "Достаточно отметить галочку и сделать дамп один раз, для каждого приложения\n"
    "Следующий дамп можно делать уже без галки");

template <typename Widget>
Widget* named(Widget* widget, const char* name, QRect geometry) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

QAction* menuItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

// Keeps an action enabled exactly while its button is.
class EnabledMirror : public QObject {
  public:
    EnabledMirror(QWidget* button, QAction* action) : QObject(button), action_(action) {
        action_->setEnabled(button->isEnabled());
        button->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) {
            action_->setEnabled(static_cast<QWidget*>(watched)->isEnabled());
        }
        return false;
    }

  private:
    QAction* action_;
};

}  // namespace

template <typename Command>
void MainWindow::runCommand(Command command) {
    QString failure;
    ++runningCommands_;
    try {
        command();
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    }
    --runningCommands_;
    if (!failure.isNull() && !endRequested_) {
        SnapwickApplication::reportError(failure);
    }
    // An end requested meanwhile is carried out from the event loop, after every command has returned.
    if (runningCommands_ == 0 && endRequested_) {
        endRequested_ = false;
        QMetaObject::invokeMethod(
            this, [this] { services_.endProgram(); }, Qt::QueuedConnection);
    }
}

// For the commands of the other source files of the window.
template void MainWindow::runCommand(std::function<void()> command);

MainWindow::MainWindow(MainWindowServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)), dump_(services_.channel) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(SnapwickApplication::title());
    // A fixed size is told to Windows by the frame's style (a dialog frame, no maximise box); the size
    // limits alone leave its window manager, and Wine's, offering to resize and maximise the window.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(ProgramIcon());
    setFont(Tahoma(11));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("clientArea"));
    client->setFixedSize(LayOutClient(kImageArea).client);
    setCentralWidget(client);
    buildControls(client);
    buildMenu();
    connectHandlers();
    addButtonCommands();
    addPhoneChooser();
    addSharing();
    addRecordingSettings();
    addLiveView();
    addActualPixels();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The place is the frame's, title bar included. Sized only once shown, the window would take the place
    // for its inside instead, so it is sized first.
    adjustSize();
    move(kPlace);
    // Nothing to dump or save before a phone is connected.
    saveDumpButton->setEnabled(false);
    dumpButton->setEnabled(false);
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && now != mainMenu && now->window() == this) {
            lastFocus_ = now;
        }
    });
}

MainWindow::~MainWindow() {
    services_.channel.close();
}

void MainWindow::buildControls(QWidget* client) {
    const ClientLayout layout = LayOutClient(kImageArea);
    pictureGroup =
        named(new QGroupBox(QStringLiteral("Bitmap - "), client), "pictureGroup", layout.pictureGroup);
    pictureView = named(new PictureView(pictureGroup), "pictureView", layout.pictureView);
    progressBar = named(new QProgressBar(client), "progressBar", layout.progressBar);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    // Painting its own background, the bar repaints alone when it moves, without the window beneath it.
    progressBar->setAutoFillBackground(true);
    saveDialog = std::make_unique<QtSaveDialog>(this, services_.runSaveDialog);
    controlGroup =
        named(new QGroupBox(QStringLiteral("Control"), client), "controlGroup", layout.controlGroup);
    dumpButton = named(new QPushButton(QStringLiteral("Dump"), controlGroup), "dumpButton", {8, 15, 73, 50});
    javaCheckBox =
        named(new QCheckBox(QStringLiteral("JAVA"), controlGroup), "javaCheckBox", {96, 16, 65, 49});
    javaCheckBox->setFont(Tahoma(13, true));
    QPalette black = javaCheckBox->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    javaCheckBox->setPalette(black);
    saveDumpButton = named(new QPushButton(QStringLiteral("Save Dump"), controlGroup), "saveDumpButton",
                           {168, 16, 73, 49});
    for (QPushButton* button : {dumpButton, saveDumpButton}) {
        button->setAutoDefault(false);
    }
    setTabOrder(dumpButton, javaCheckBox);
    setTabOrder(javaCheckBox, saveDumpButton);
}

void MainWindow::buildMenu() {
    mainMenu = new QMenuBar(this);
    mainMenu->setObjectName(QStringLiteral("mainMenu"));
    setMenuBar(mainMenu);
    const auto menu = [this](const char* name, const QString& caption) {
        QMenu* created = mainMenu->addMenu(caption);
        created->setObjectName(QLatin1String(name));
        return created;
    };
    fileMenu = menu("fileMenu", QStringLiteral("&File"));
    connectAction = menuItem(fileMenu, "connectAction", QStringLiteral("&Connect"));
    disconnectAction = menuItem(fileMenu, "disconnectAction", QStringLiteral("&Dissconnect"));
    exitAction = menuItem(fileMenu, "exitAction", QStringLiteral("&Exit"));
    settingsMenu = menu("settingsMenu", QStringLiteral("&Settings"));
    javaModeAction = menuItem(settingsMenu, "javaModeAction", QStringLiteral("&Java mode"));
    helpMenu = menu("helpMenu", QStringLiteral("&Help"));
    aboutAction = menuItem(helpMenu, "aboutAction", QStringLiteral("&About"));
}

QMenu* MainWindow::insertMenu(const char* name, const QString& caption) {
    auto* menu = new QMenu(caption, mainMenu);
    menu->setObjectName(QLatin1String(name));
    mainMenu->insertMenu(settingsMenu->menuAction(), menu);
    return menu;
}

void MainWindow::addButtonCommands() {
    const auto command = [this](const char* name, const QString& caption, QKeySequence key,
                                QPushButton* button) {
        auto* action = new QAction(caption, fileMenu);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        fileMenu->insertAction(exitAction, action);
        connect(action, &QAction::triggered, button, &QPushButton::click);
        new EnabledMirror(button, action);
        return action;
    };
    dumpAction =
        command("dumpAction", QStringLiteral("D&ump"), QKeySequence(Qt::CTRL | Qt::Key_N), dumpButton);
    saveDumpAction =
        command("saveDumpAction", QStringLiteral("&Save Dump..."), QKeySequence::Save, saveDumpButton);
    fileMenu->insertSeparator(dumpAction);
    fileMenu->insertSeparator(exitAction);
}

void MainWindow::connectHandlers() {
    connect(dumpButton, &QPushButton::clicked, this, &MainWindow::dumpScreen);
    connect(saveDumpButton, &QPushButton::clicked, this, &MainWindow::saveDump);
    connect(javaCheckBox, &QCheckBox::toggled, this, &MainWindow::onJavaCheckBoxToggled);
    connect(connectAction, &QAction::triggered, this, &MainWindow::connectPhone);
    connect(disconnectAction, &QAction::triggered, this, &MainWindow::disconnectPhone);
    connect(exitAction, &QAction::triggered, this, &MainWindow::exitProgram);
    connect(javaModeAction, &QAction::triggered, this, &MainWindow::toggleJavaMode);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
}

std::string MainWindow::picturesFolder() {
    return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
        .toStdString();
}

void MainWindow::dumpScreen() {
    runCommand([this] { dump_.run(*this, javaCheckBox->isChecked(), dumpBitmap_); });
}

void MainWindow::saveDump() {
    if (!dumpBitmap_) {
        return;
    }
    runCommand([this] {
        const std::optional<std::string> saved = snapwick::SaveDumpAs(
            *saveDialog, *this, *dumpBitmap_, QCoreApplication::applicationFilePath().toStdString(),
            picturesFolder(), enlargement());
        if (saved) {
            quickSaveTarget_.rememberSave(*saved, SavedKindForFilterIndex(saveDialog->filterIndex));
        }
    });
}

void MainWindow::onJavaCheckBoxToggled() {
    runCommand([this] {
        if (javaCheckBox->isChecked()) {
            showMessage(kJavaNoticeCaption, kJavaNotice);
        } else {
            services_.channel.pump();
        }
    });
}

void MainWindow::connectPhone() {
    runCommand([this] { snapwick::ConnectToPhone(services_.channel, services_.phones, *this); });
}

void MainWindow::disconnectPhone() {
    stopLive();
    runCommand([this] { snapwick::DisconnectPhone(services_.channel, *this); });
}

void MainWindow::exitProgram() {
    services_.channel.close();
    requestEnd();
}

void MainWindow::toggleJavaMode() {
    javaCheckBox->setChecked(!javaCheckBox->isChecked());
}

void MainWindow::showAbout() {
    runCommand([this] {
        AboutDialog box(this);
        box.exec();
    });
}

void MainWindow::keepOnScreen(QPoint wanted) {
    const QRect frame(wanted, frameGeometry().size());
    const QScreen* screen = QGuiApplication::screenAt(wanted);
    if (screen == nullptr) {
        screen = this->screen();
    }
    const QPoint place = PlaceOnScreen(frame, screen->availableGeometry());
    if (place != frameGeometry().topLeft()) {
        move(place);
    }
}

// The frame round the window is known once the window is being shown, and on X11 only once the window
// manager has framed it, a moment later: the window is placed at once, and again when its frame is known
// (or, with no window manager to frame it, after a while).
void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownBefore_) {
        return;
    }
    shownBefore_ = true;
    // On another screen the desktop's scale can differ, and with it the size of the device's pixels.
    connect(windowHandle(), &QWindow::screenChanged, this, &MainWindow::layOutForPicture);
    keepOnScreen(kPlace);
    auto* framing = new QTimer(this);
    framing->setInterval(kFramingCheckMilliseconds);
    connect(framing, &QTimer::timeout, this, [this, framing, checks = 0]() mutable {
        if (!windowHandle()->frameMargins().isNull() || ++checks == kFramingChecks) {
            framing->deleteLater();
            framing->stop();
            keepOnScreen(kPlace);
        }
    });
    framing->start();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    services_.channel.close();
    if (commandRunning()) {
        event->ignore();
    } else {
        event->accept();
    }
    requestEnd();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mainMenu && event->type() == QEvent::KeyPress) {
        // Once the menu bar has taken the key.
        QTimer::singleShot(0, this, &MainWindow::takeFocusFromIdleMenuBar);
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        (live_.dumps || dump_.running())) {
        // Popup menus are windows of their own: there Esc closes the menu only.
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == this) {
            stopLive();
            dump_.stop();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::takeFocusFromIdleMenuBar() {
    if (QApplication::focusWidget() == mainMenu && mainMenu->activeAction() == nullptr) {
        QWidget* control = lastFocus_ != nullptr ? lastFocus_.data() : javaCheckBox;
        control->setFocus(Qt::OtherFocusReason);
    }
}

// The program ends now, or, while a command runs, as soon as the last one has returned: ending it earlier
// would destroy the window under the command. The window goes out of sight at once either way, and so do
// the message boxes, which would otherwise hold their commands, and the program, until answered.
void MainWindow::requestEnd() {
    stopLive();
    hide();
    if (commandRunning()) {
        endRequested_ = true;
        CloseOwnerlessMessages();
        return;
    }
    services_.endProgram();
}

// A command that goes on to its message once the program is ending shows none: nobody would see it, and
// it would hold the program until answered.
void MainWindow::showMessage(const QString& caption, const QString& text) {
    if (!endRequested_) {
        services_.showMessage(QMessageBox::Information, caption, text);
    }
}

void MainWindow::showInformation(const std::string& text, const std::string& caption) {
    showMessage(QString::fromStdString(caption), QString::fromStdString(text));
}

void MainWindow::setConnected(bool connected) {
    dumpButton->setEnabled(connected);
    // The JAVA box holds the focus while Dump cannot take it; once Dump can, a Space meant to dump would
    // tick Java mode and bring up its notice instead.
    if (connected && focusWidget() == javaCheckBox) {
        dumpButton->setFocus(Qt::OtherFocusReason);
    }
    liveAction->setEnabled(connected);
    // A phone picked with File > Connect To is named in the title while it is connected.
    std::optional<PhoneEntry> phone = connected ? std::exchange(pickedPhone_, std::nullopt) : std::nullopt;
    if (phone != connectedPhone_) {
        connectedPhone_ = std::move(phone);
        setWindowTitle(plainTitle());
    }
}

void MainWindow::captionChanged(const std::string& caption) {
    pictureGroup->setTitle(QString::fromStdString(caption));
}

void MainWindow::progressRangeChanged(int chunkCount) {
    progressBar->setMinimum(0);
    // Qt draws equal ends as a busy animation; a dump with no chunks to count shows an empty bar instead.
    progressBar->setMaximum(std::max(chunkCount, 1));
}

void MainWindow::progressChanged(int position) {
    progressBar->setValue(position);
}

void MainWindow::pictureReady(const Bitmap& picture) {
    pictureView->showBitmap(picture);
    layOutForPicture();
    saveDumpButton->setEnabled(true);
    enableSharing();
}

// The window shows the same picture whichever kind of file it was saved as.
void MainWindow::showSavedPicture(const Bitmap& picture, SavedKind) {
    pictureView->showBitmap(picture);
    layOutForPicture();
}

}  // namespace snapwick
