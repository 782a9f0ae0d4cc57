// The main window driven through its real widgets: connect, dump, Java mode, errors, commands running
// inside other commands, and ending the program.
#include <QFontInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "WindowRig.h"
#include "capture/Frames.h"
#include "common/Errors.h"
#include "shell/Look.h"

using snapwick::MainWindow;
using snapwick::VirtualPhoneConfig;
using snapwick::testing::ShownBox;
using snapwick::testing::WindowRig;

namespace {

// The connect box and the disconnect box have different captions ("Connect status..." and
// "Connection status..."). Comparisons of ShownBox are exact, so each caption here must match the
// window's text letter for letter.
const ShownBox kConnectionOk{QMessageBox::Information, QStringLiteral("Connect status..."),
                             QStringLiteral("Connection OK!")};
const ShownBox kConnectionClosed{QMessageBox::Information, QStringLiteral("Connection status..."),
                                 QStringLiteral("Connection closed...")};
// Tests compare read failures against rig.errors, not rig.boxes. The rig keeps critical error
// boxes apart from information boxes, so one test can check both lists independently.
const ShownBox kStreamReadError{QMessageBox::Critical, QStringLiteral("Snapwick"),
                                QStringLiteral("Stream read error.")};
// The notice is compared character for character, with its line breaks and both language parts.
// Any change to the notice text in the window must be copied here too.
const ShownBox kJavaNotice{
    QMessageBox::Information, QStringLiteral("JAVA AutoScreen option :"),
    QStringLiteral(
        "[EN]\nCheck that option only for JAVA applications!\nNeed do that once time for every Runned "
        "JAVA\n[RU]\nВыбирайте данную опцию только для снятия скриншота из ЯВА приложений!\nДостаточно "
        "отметить галочку и сделать дамп один раз, для каждого приложения\nСледующий дамп можно делать "
        "уже без галки")};

// Counts how many frames the phone received that are byte-for-byte equal to the given constant
// frame. Tests use it to prove that a request went out exactly once.
template <typename Frame>
long framesOf(const snapwick::VirtualPhone& phone, const Frame& frame) {
    // framesWritten() holds byte vectors, so the constant frame is copied into a vector of the
    // same type before std::count compares it with ==.
    const std::vector<std::uint8_t> wanted(frame.begin(), frame.end());
    return std::count(phone.framesWritten().begin(), phone.framesWritten().end(), wanted);
}

// An object whose event handling fails.
class FailingObject : public QObject {
  public:
    // Throws two different kinds of exception from event handling: PhoneReplyError for
    // QEvent::User and std::runtime_error for User + 1. errorsOutsideCommandsReachTheErrorBox uses
    // it to check that exceptions raised outside any command still end up as error boxes. Every
    // other event type goes to QObject unchanged.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw snapwick::PhoneReplyError("The phone said no");
        }
        if (event->type() == QEvent::User + 1) {
            throw std::runtime_error("Out of luck.");
        }
        return QObject::event(event);
    }
};

// Runs the action from the event queue, so that it is taken up by the next pump of a running command.
void postToPump(std::function<void()> action) {
    // A zero-delay single shot runs only when some event loop is pumped. When posted just before a
    // command starts, it therefore runs from the pumping that the command does while it waits,
    // which is how the tests act in the middle of a connect, a dump or a message box.
    QTimer::singleShot(0, std::move(action));
}

// Format code 12 gives a 24-bit dump and any other code a 16-bit one, per the check in
// dumpShowsThePictureInEachFormat. The int is narrowed to std::uint8_t to fit the config field.
VirtualPhoneConfig phoneOf(int width, int height, int formatCode) {
    VirtualPhoneConfig config;
    config.width = width;
    config.height = height;
    config.formatCode = static_cast<std::uint8_t>(formatCode);
    return config;
}

}  // namespace

// QtTest runs each private slot as one test. A slot ending in _data supplies the rows, and the
// slot of the same name without the suffix runs once per row. Each test builds its own WindowRig,
// so no state carries over between tests.
class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void startsWithDumpAndSaveDisabledAndNoPicture();
    void controlsSitWhereLaidOut_data();
    void controlsSitWhereLaidOut();
    void menuHasItsEntriesWithAccelerators();
    void windowHasFixedClientAreaAndNoMaximise();
    void connectSaysOkThenEnablesDump();
    void connectToListsThePhonesAndConnectsThePickedOne();
    void connectToAPhoneThatWillNotOpenSaysWhich();
    void connectToWithoutPhonesOffersNone();
    void dumpShowsThePictureInEachFormat_data();
    void dumpShowsThePictureInEachFormat();
    void zeroSizedDumpLeavesAnEmptyBar();
    void javaModeDumpSendsKeysFirst();
    void failedConnectAfterGoodOneLeavesDumpEnabled();
    void dissconnectClosesAndDisablesDumpButKeepsSaveDump();
    void dissconnectWithNothingOpenStillSaysClosed();
    void javaNoticeOnTickingOnly_data();
    void javaNoticeOnTickingOnly();
    void shortDumpShowsStreamReadErrorAndGoesOn();
    void saveAfterAFailedDumpWritesThePictureOnScreen();
    void secondDumpDuringDumpIsRefused();
    void dissconnectDuringDumpRunsBarToMaxThenFails();
    void endDuringDumpWaitsForTheDumpToReturn_data();
    void endDuringDumpWaitsForTheDumpToReturn();
    void escStopsTheDumpAndChangesNothingElse();
    void windowEventsRunWhileAReadWaits();
    void closeDuringAWaitingReadCancelsIt_data();
    void closeDuringAWaitingReadCancelsIt();
    void closeWhileConnectBoxIsOpenEndsAfterIt();
    void closeDuringConnectShowsNoBoxAndEnds();
    void endWithNoCommandRunningClosesDeviceAndEnds_data();
    void endWithNoCommandRunningClosesDeviceAndEnds();
    void messageBoxHasNoOwnerAndLeavesWindowUsable();
    void errorsOutsideCommandsReachTheErrorBox();
};

// The items of File > Connect To as the user opens it.
QList<QAction*> phonesOffered(MainWindow& w) {
    // The test relies on the Connect To menu filling itself when it is about to show. Emitting
    // aboutToShow first makes actions() list the phones attached at that moment.
    emit w.connectToMenu->aboutToShow();
    return w.connectToMenu->actions();
}

// Two phones are attached: the rig's own one at unit 0, and a second one at unit 1 with another
// size and format. This shows that Connect To opens exactly the picked phone and that dumps then
// read from it.
void MainWindowTest::connectToListsThePhonesAndConnectsThePickedOne() {
    WindowRig rig(phoneOf(96, 65, 12));
    VirtualPhoneConfig secondConfig = phoneOf(128, 160, 13);
    secondConfig.unit = 1;
    snapwick::VirtualPhone& second = rig.addPhone(secondConfig);
    MainWindow& w = *rig.window;

    const QList<QAction*> offered = phonesOffered(w);
    // One entry per attached phone, numbered from &1 in unit order. The tooltip carries the device
    // path, here the path of unit 1.
    QCOMPARE(offered.size(), qsizetype{2});
    QCOMPARE(offered[0]->text(), QStringLiteral("&1 Snapwick virtual phone"));
    QCOMPARE(offered[1]->text(), QStringLiteral("&2 Snapwick virtual phone 2"));
    QCOMPARE(offered[1]->toolTip(), QString::fromStdString(snapwick::VirtualPhone::devicePath(1)));

    offered[1]->trigger();
    QVERIFY(second.isOpen());
    QVERIFY(!rig.phone().isOpen());
    QCOMPARE(rig.boxes,
             (std::vector<ShownBox>{{QMessageBox::Information, "Connect status...", "Connection OK!"}}));
    QVERIFY(w.dumpButton->isEnabled());
    // Only a connection made through Connect To puts the phone's name in the title.
    QCOMPARE(w.windowTitle(), QStringLiteral("Snapwick virtual phone 2 - Snapwick"));
    rig.pressDump();
    // 128 x 160 is the second phone's size, not the first phone's 96 x 65. This proves the dump
    // went to the picked phone.
    QCOMPARE(w.pictureGroup->title(), QStringLiteral("Bitmap - 128 x 160"));

    // File > Connect takes the first phone again, as it always does, and the title names no phone.
    rig.connectPhone();
    QVERIFY(rig.phone().isOpen());
    QCOMPARE(w.windowTitle(), QStringLiteral("Snapwick"));
    // Reconnects to the second phone so that Dissconnect has something to close. The title must
    // stay plain afterwards, and the second phone must end up closed.
    phonesOffered(w)[1]->trigger();
    w.disconnectAction->trigger();
    QCOMPARE(w.windowTitle(), QStringLiteral("Snapwick"));
    QVERIFY(!second.isOpen());
}

// A phone whose open fails produces a critical error naming that phone, and no information box.
// Dump stays disabled and the title stays plain.
void MainWindowTest::connectToAPhoneThatWillNotOpenSaysWhich() {
    WindowRig rig;
    VirtualPhoneConfig broken;
    broken.unit = 1;
    broken.faults.openFails = true;
    rig.addPhone(broken);
    MainWindow& w = *rig.window;

    // Index 1 is the broken phone. Index 0 is the rig's default phone at unit 0.
    phonesOffered(w)[1]->trigger();
    QVERIFY(rig.boxes.empty());
    QCOMPARE(rig.errors, (std::vector<ShownBox>{{QMessageBox::Critical, "Snapwick",
                                                 "Snapwick virtual phone 2 could not be opened."}}));
    QVERIFY(!w.dumpButton->isEnabled());
    QCOMPARE(w.windowTitle(), QStringLiteral("Snapwick"));
}

void MainWindowTest::connectToWithoutPhonesOffersNone() {
    // std::nullopt builds the rig with no phone attached. The menu then holds a single disabled
    // placeholder instead of being empty.
    WindowRig rig(std::nullopt);
    const QList<QAction*> offered = phonesOffered(*rig.window);
    QCOMPARE(offered.size(), qsizetype{1});
    QCOMPARE(offered[0]->text(), QStringLiteral("No phone attached"));
    QVERIFY(!offered[0]->isEnabled());
}

// State right after construction, before any command. There is no picture and no bitmap, the group
// title carries only its prefix, the bar is at its minimum, and the channel is closed.
void MainWindowTest::startsWithDumpAndSaveDisabledAndNoPicture() {
    WindowRig rig;
    MainWindow& w = *rig.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Snapwick"));
    QVERIFY(!w.dumpButton->isEnabled());
    QVERIFY(!w.saveDumpButton->isEnabled());
    QVERIFY(!w.javaCheckBox->isChecked());
    QVERIFY(w.pictureView->picture().isNull());
    // The trailing space is part of the title. A dump appends "W x H" after it.
    QCOMPARE(w.pictureGroup->title(), QStringLiteral("Bitmap - "));
    QCOMPARE(w.progressBar->value(), w.progressBar->minimum());
    QVERIFY(w.dumpBitmap() == nullptr);
    QVERIFY(rig.boxes.empty());
    QVERIFY(!rig.channel().isOpen());
}

// Each row gives a control's objectName, its parent's objectName, its geometry relative to that
// parent and its shown caption. The geometries are exact, so moving any control by one pixel fails
// its row. pictureGroup sits at y = -1 on purpose, as the row expects.
void MainWindowTest::controlsSitWhereLaidOut_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::newRow("pictureGroup") << "pictureGroup"
                                  << "clientArea" << QRect(5, -1, 250, 340) << "Bitmap - ";
    QTest::newRow("pictureView") << "pictureView"
                                 << "pictureGroup" << QRect(5, 15, 240, 320) << "";
    QTest::newRow("progressBar") << "progressBar"
                                 << "clientArea" << QRect(0, 427, 259, 22) << "";
    QTest::newRow("controlGroup") << "controlGroup"
                                  << "clientArea" << QRect(5, 344, 250, 73) << "Control";
    QTest::newRow("dumpButton") << "dumpButton"
                                << "controlGroup" << QRect(8, 15, 73, 50) << "Dump";
    QTest::newRow("javaCheckBox") << "javaCheckBox"
                                  << "controlGroup" << QRect(96, 16, 65, 49) << "JAVA";
    QTest::newRow("saveDumpButton") << "saveDumpButton"
                                    << "controlGroup" << QRect(168, 16, 73, 49) << "Save Dump";
}

void MainWindowTest::controlsSitWhereLaidOut() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    WindowRig rig;
    // The control is found by objectName. Renaming a widget breaks this lookup before any geometry
    // is compared.
    auto* control = rig.window->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), geometry);
    QString shown;
    // Group boxes show a title and buttons (the check box included) show text. Other widgets such
    // as pictureView and progressBar leave the caption empty, which is why their rows expect "".
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        shown = group->title();
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        shown = button->text();
    }
    QCOMPARE(shown, caption);
}

void MainWindowTest::menuHasItsEntriesWithAccelerators() {
    WindowRig rig;
    MainWindow& w = *rig.window;
    struct Item {
        QAction* action;  // null for a separator
        QString caption;
        QKeySequence key;
    };
    // A null action marks a place where the menu must have a separator. The loop below checks
    // isSeparator() there instead of comparing an action.
    const Item separator{nullptr, {}, {}};
    // The bar in the order desktop programs have: File, Edit, View, then Settings and Help. The window's own
    // items keep their captions, their order and no key; the additions around them (Connect To, the
    // buttons' commands, Edit and View, Enlargement) bring their keys.
    const struct {
        QMenu* menu;
        QString caption;
        std::vector<Item> items;
    } menus[] = {
        {w.fileMenu,
         "&File",
         {{w.connectAction, "&Connect", {}},
          {w.connectToMenu->menuAction(), "Connect &To", {}},
          {w.disconnectAction, "&Dissconnect", {}},
          separator,
          {w.dumpAction, "D&ump", QKeySequence(QStringLiteral("Ctrl+N"))},
          {w.saveDumpAction, "&Save Dump...", QKeySequence(QStringLiteral("Ctrl+S"))},
          separator,
          {w.exitAction, "&Exit", {}}}},
        {w.editMenu,
         "&Edit",
         {{w.copyAction, "&Copy", QKeySequence(QStringLiteral("Ctrl+C"))},
          {w.quickSaveAction, "&Quick Save", QKeySequence(QStringLiteral("Ctrl+Shift+S"))}}},
        {w.viewMenu,
         "&View",
         {{w.liveAction, "&Live", QKeySequence(QStringLiteral("F5"))},
          {w.recordAction, "&Record", {}},
          separator,
          {w.actualPixelsAction, "Actual &Pixels", {}}}},
        {w.settingsMenu,
         "&Settings",
         {{w.javaModeAction, "&Java mode", {}},
          {w.enlargementMenu->menuAction(), "&Enlargement", {}},
          {w.recordingMenu->menuAction(), "&Recording", {}}}},
        {w.helpMenu, "&Help", {{w.aboutAction, "&About", {}}}},
    };
    // Both the count and the position of each top-level menu are checked, so adding or reordering
    // a menu in the bar fails here.
    QCOMPARE(w.mainMenu->actions().size(), qsizetype(std::size(menus)));
    for (std::size_t m = 0; m < std::size(menus); ++m) {
        QCOMPARE(w.mainMenu->actions()[static_cast<qsizetype>(m)], menus[m].menu->menuAction());
        QCOMPARE(menus[m].menu->title(), menus[m].caption);
        const QList<QAction*> actions = menus[m].menu->actions();
        // The item count is exact, so any extra action added to a menu breaks this test even if
        // every listed item is correct.
        QCOMPARE(actions.size(), static_cast<qsizetype>(menus[m].items.size()));
        for (std::size_t i = 0; i < menus[m].items.size(); ++i) {
            const Item& item = menus[m].items[i];
            QAction* action = actions[static_cast<qsizetype>(i)];
            if (item.action == nullptr) {
                QVERIFY(action->isSeparator());
                continue;
            }
            QCOMPARE(action, item.action);
            QCOMPARE(action->text(), item.caption);
            // An empty QKeySequence in the table means the item must have no shortcut at all.
            QCOMPARE(action->shortcut(), item.key);
        }
    }
    // Java mode is among these. It flips the check box but is itself not checkable, which is what
    // javaNoticeOnTickingOnly relies on when it finds the action unchecked.
    for (QAction* own :
         {w.connectAction, w.disconnectAction, w.exitAction, w.javaModeAction, w.aboutAction}) {
        QVERIFY(!own->isCheckable());
    }
}

void MainWindowTest::windowHasFixedClientAreaAndNoMaximise() {
    WindowRig rig;
    MainWindow& w = *rig.window;
    // Sizes and the menu bar height are settled only once the window is shown, so the checks wait
    // for it to be exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.centralWidget()->size(), QSize(259, 449));
    // The window height is the 259 x 449 client area plus the menu bar only. Adding a tool bar or
    // status bar would break this.
    QCOMPARE(w.size(), QSize(259, 449 + w.menuBar()->height()));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(w.pos(), QPoint(359, 127));
    QCOMPARE(w.font().pixelSize(), 11);
    // QFontInfo reports the family actually resolved, not the one requested. This row fails on a
    // system without Tahoma installed.
    QCOMPARE(QFontInfo(w.font()).family(), QStringLiteral("Tahoma"));
    QCOMPARE(w.javaCheckBox->font().pixelSize(), 13);
    QVERIFY(w.javaCheckBox->font().bold());
    // Tab order within the command group: Dump, JAVA, Save Dump.
    QCOMPARE(w.dumpButton->nextInFocusChain(), static_cast<QWidget*>(w.javaCheckBox));
    QCOMPARE(w.javaCheckBox->nextInFocusChain(), static_cast<QWidget*>(w.saveDumpButton));
    const QIcon icon = w.windowIcon();
    // The icon must offer exactly the 16 and 32 pixel sizes, in that order.
    QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
}

void MainWindowTest::connectSaysOkThenEnablesDump() {
    WindowRig rig;
    bool dumpEnabledWhileBoxOpen = true;
    // onBox runs while the box is up. Recording the Dump button state there shows the button is
    // enabled only after the box has been dismissed.
    rig.onBox = [&](const ShownBox&) { dumpEnabledWhileBoxOpen = rig.window->dumpButton->isEnabled(); };
    rig.connectPhone();
    QCOMPARE(rig.boxes, std::vector<ShownBox>{kConnectionOk});
    QVERIFY(!dumpEnabledWhileBoxOpen);
    QVERIFY(rig.window->dumpButton->isEnabled());
    // Save Dump stays disabled because no picture exists yet.
    QVERIFY(!rig.window->saveDumpButton->isEnabled());
    QVERIFY(rig.channel().isOpen());
    QVERIFY(rig.phone().isOpen());
}

// chunkCount is the number of chunks the virtual phone sends for that size and format. It becomes
// the progress bar's maximum.
void MainWindowTest::dumpShowsThePictureInEachFormat_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("chunkCount");
    QTest::newRow("128x160 in 16 bits") << 128 << 160 << 13 << 81;
    QTest::newRow("240x320 in 24 bits") << 240 << 320 << 12 << 614;
    QTest::newRow("176x208 in 24 bits") << 176 << 208 << 12 << 292;
}

void MainWindowTest::dumpShowsThePictureInEachFormat() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, format);
    QFETCH(int, chunkCount);
    WindowRig rig(phoneOf(width, height, format));
    MainWindow& w = *rig.window;
    rig.connectPhone();
    // The spy records every change of the bar's value. Setting the value it already has emits
    // nothing, so the count reflects real steps.
    QSignalSpy positions(w.progressBar, &QProgressBar::valueChanged);
    rig.pressDump();

    QCOMPARE(w.pictureGroup->title(), QStringLiteral("Bitmap - %1 x %2").arg(width).arg(height));
    QCOMPARE(w.progressBar->minimum(), 0);
    QCOMPARE(w.progressBar->maximum(), chunkCount);
    QCOMPARE(w.progressBar->value(), 0);
    // The bar went up to its maximum before it was put back to 0.
    QCOMPARE(positions.size(), chunkCount + 1);
    QCOMPARE(positions.at(positions.size() - 2).at(0).toInt(), chunkCount);
    QVERIFY(w.saveDumpButton->isEnabled());
    QVERIFY(rig.errors.empty());

    // Format code 12 maps to a 24-bit bitmap and 13 to a 16-bit one.
    QCOMPARE(w.dumpBitmap()->bitsPerPixel(), format == 12 ? 24 : 16);
    const QImage shown = w.pictureView->picture();
    QCOMPARE(shown.size(), QSize(width, height));
    const snapwick::RgbPicture& onPhone = rig.phone().picture();
    // Compares every shown pixel with the phone's source picture. The loop stops at the first
    // mismatch and names its coordinates.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            const auto& expected = onPhone.at(x, y);
            if (pixel != QColor(expected.red, expected.green, expected.blue)) {
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y)));
            }
        }
    }
}

// A zero-width picture must still complete cleanly. The title shows the size, the bar gets a
// usable range, and Save Dump is enabled.
void MainWindowTest::zeroSizedDumpLeavesAnEmptyBar() {
    WindowRig rig(phoneOf(0, 320, 12));
    MainWindow& w = *rig.window;
    rig.connectPhone();
    rig.pressDump();
    QCOMPARE(w.pictureGroup->title(), QStringLiteral("Bitmap - 0 x 320"));
    // Equal ends would make Qt draw a busy bar that never stops.
    QVERIFY(w.progressBar->maximum() > w.progressBar->minimum());
    QCOMPARE(w.progressBar->value(), 0);
    QVERIFY(w.saveDumpButton->isEnabled());
    QVERIFY(rig.errors.empty());
}

void MainWindowTest::javaModeDumpSendsKeysFirst() {
    WindowRig rig;
    MainWindow& w = *rig.window;
    // The box is ticked programmatically before connecting, so the dump runs in Java mode from its
    // first frame.
    w.javaCheckBox->setChecked(true);
    rig.connectPhone();
    rig.pressDump();
    const auto& frames = rig.phone().framesWritten();
    // Exactly six frames, in order: Exit key press and release, Cancel key press and release, then
    // the display info request and the display dump request. Any extra frame, such as one sent at
    // connect, breaks this.
    QCOMPARE(frames.size(), std::size_t{6});
    const std::vector<std::vector<std::uint8_t>> expected = {
        {snapwick::kExitKeyPress.begin(), snapwick::kExitKeyPress.end()},
        {snapwick::kExitKeyRelease.begin(), snapwick::kExitKeyRelease.end()},
        {snapwick::kCancelKeyPress.begin(), snapwick::kCancelKeyPress.end()},
        {snapwick::kCancelKeyRelease.begin(), snapwick::kCancelKeyRelease.end()},
        {snapwick::kDisplayInfoRequest.begin(), snapwick::kDisplayInfoRequest.end()},
        {snapwick::kDisplayDumpRequest.begin(), snapwick::kDisplayDumpRequest.end()},
    };
    QVERIFY(frames == expected);
    QVERIFY(w.javaCheckBox->isChecked());
    QVERIFY(w.saveDumpButton->isEnabled());
}

// A second connect whose open fails adds no box and leaves Dump enabled, although the channel is
// now closed.
void MainWindowTest::failedConnectAfterGoodOneLeavesDumpEnabled() {
    WindowRig rig;
    rig.connectPhone();
    rig.phone().faults().openFails = true;
    rig.connectPhone();
    QCOMPARE(rig.boxes, std::vector<ShownBox>{kConnectionOk});
    QVERIFY(rig.window->dumpButton->isEnabled());
    QVERIFY(!rig.channel().isOpen());
}

// Disconnect closes both the channel and the phone and disables Dump. Save Dump stays enabled
// because the earlier picture is still on screen.
void MainWindowTest::dissconnectClosesAndDisablesDumpButKeepsSaveDump() {
    WindowRig rig;
    rig.connectPhone();
    rig.pressDump();
    rig.window->disconnectAction->trigger();
    QCOMPARE(rig.boxes, (std::vector<ShownBox>{kConnectionOk, kConnectionClosed}));
    QVERIFY(!rig.window->dumpButton->isEnabled());
    QVERIFY(rig.window->saveDumpButton->isEnabled());
    QVERIFY(!rig.channel().isOpen());
    QVERIFY(!rig.phone().isOpen());
}

void MainWindowTest::dissconnectWithNothingOpenStillSaysClosed() {
    WindowRig rig(std::nullopt);
    rig.connectPhone();  // no phone: fails silently
    QVERIFY(rig.boxes.empty());
    // Dissconnect shows its closed box even though nothing was open.
    rig.window->disconnectAction->trigger();
    QCOMPARE(rig.boxes, std::vector<ShownBox>{kConnectionClosed});
    QVERIFY(!rig.window->dumpButton->isEnabled());
}

void MainWindowTest::javaNoticeOnTickingOnly_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("mouse") << "mouse";
    QTest::newRow("space bar") << "space";
    QTest::newRow("Settings > Java mode") << "menu";
}

void MainWindowTest::javaNoticeOnTickingOnly() {
    QFETCH(QString, way);
    WindowRig rig;
    MainWindow& w = *rig.window;
    // Mouse clicks and key presses reach the check box only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const auto flip = [&] {
        if (way == "mouse") {
            QTest::mouseClick(w.javaCheckBox, Qt::LeftButton, {}, w.javaCheckBox->rect().center());
        } else if (way == "space") {
            w.javaCheckBox->setFocus();
            QTest::keyClick(w.javaCheckBox, Qt::Key_Space);
        } else {
            w.javaModeAction->trigger();
        }
    };
    bool tickedWhileNoticeOpen = false;
    // Records whether the box was already ticked when the notice appeared. The notice must come
    // after the tick, not before.
    rig.onBox = [&](const ShownBox&) { tickedWhileNoticeOpen = w.javaCheckBox->isChecked(); };
    flip();
    QVERIFY(w.javaCheckBox->isChecked());
    QCOMPARE(rig.boxes, std::vector<ShownBox>{kJavaNotice});
    QVERIFY(tickedWhileNoticeOpen);
    // Unticking the box shows no notice, so the box count stays at one.
    flip();
    QVERIFY(!w.javaCheckBox->isChecked());
    QCOMPARE(rig.boxes.size(), std::size_t{1});
    QVERIFY(!w.javaModeAction->isChecked());
}

void MainWindowTest::shortDumpShowsStreamReadErrorAndGoesOn() {
    WindowRig rig;
    MainWindow& w = *rig.window;
    // With 400 pixel bytes per chunk the chunks fall short of the picture, and the read ends in a
    // stream read error.
    rig.phone().faults().pixelBytesPerChunk = 400;
    rig.connectPhone();
    rig.pressDump();
    QCOMPARE(rig.errors, std::vector<ShownBox>{kStreamReadError});
    // The title already names the size because it comes from the info reply read before the
    // pixels. The bitmap also exists, though no picture is shown and saving stays disabled.
    QCOMPARE(w.pictureGroup->title(), QStringLiteral("Bitmap - 128 x 160"));
    QCOMPARE(w.progressBar->value(), 0);
    QVERIFY(w.pictureView->picture().isNull());
    QVERIFY(!w.saveDumpButton->isEnabled());
    QVERIFY(w.dumpBitmap() != nullptr);
    QVERIFY(!w.commandRunning());

    // The program goes on: the next dump works.
    rig.phone().faults().pixelBytesPerChunk = 500;
    rig.pressDump();
    QCOMPARE(rig.errors.size(), std::size_t{1});
    QVERIFY(!w.pictureView->picture().isNull());
    QVERIFY(w.saveDumpButton->isEnabled());
}

// After a failed dump, Save Dump writes the picture still on screen from the last good dump. It
// does not write the bitmap of the failed one, which has another size.
void MainWindowTest::saveAfterAFailedDumpWritesThePictureOnScreen() {
    WindowRig rig(phoneOf(96, 65, 12));
    MainWindow& w = *rig.window;
    rig.connectPhone();
    rig.pressDump();
    const QImage onScreen = w.pictureView->picture();
    QCOMPARE(onScreen.size(), QSize(96, 65));

    // Another phone, of another size, whose chunks fall short of its picture.
    w.disconnectAction->trigger();
    VirtualPhoneConfig shortChunks = phoneOf(128, 160, 13);
    shortChunks.faults.pixelBytesPerChunk = 400;
    rig.replacePhone(shortChunks);
    rig.connectPhone();
    rig.pressDump();
    QCOMPARE(rig.errors, std::vector<ShownBox>{kStreamReadError});
    QCOMPARE(w.pictureView->picture(), onScreen);
    QVERIFY(w.saveDumpButton->isEnabled());

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString saved = folder.filePath(QStringLiteral("kept.png"));
    // Answers the save dialog as the user would: it picks the third name filter and the file name,
    // and returning true stands for pressing Save.
    rig.answerSaveDialog = [&](QFileDialog& dialog) {
        dialog.selectNameFilter(dialog.nameFilters().at(2));
        dialog.selectFile(saved);
        return true;
    };
    QTest::mouseClick(w.saveDumpButton, Qt::LeftButton);
    QCOMPARE(rig.errors.size(), std::size_t{1});
    const QImage written(saved);
    QCOMPARE(written.size(), onScreen.size());
    // Converting to the on-screen image's format makes the comparison depend only on pixel values,
    // not on how the file stored them.
    QCOMPARE(written.convertToFormat(onScreen.format()), onScreen);
}

void MainWindowTest::secondDumpDuringDumpIsRefused() {
    WindowRig rig;
    MainWindow& w = *rig.window;
    rig.connectPhone();
    bool pressedDuringDump = false;
    // At the third chunk, a second Dump press is posted. It runs from the first dump's pumping,
    // while that dump is still running.
    connect(w.progressBar, &QProgressBar::valueChanged, &w, [&](int position) {
        if (position == 3) {
            postToPump([&] {
                pressedDuringDump = w.commandRunning();
                rig.pressDump();
            });
        }
    });
    rig.pressDump();
    QVERIFY(pressedDuringDump);
    // A single info request and a single dump request prove the nested press sent nothing to the
    // phone.
    QCOMPARE(framesOf(rig.phone(), snapwick::kDisplayInfoRequest), 1L);
    QCOMPARE(framesOf(rig.phone(), snapwick::kDisplayDumpRequest), 1L);
    QVERIFY(rig.errors.empty());
    QCOMPARE(w.pictureView->picture().size(), QSize(128, 160));
    QVERIFY(w.saveDumpButton->isEnabled());
}

void MainWindowTest::dissconnectDuringDumpRunsBarToMaxThenFails() {
    WindowRig rig;
    MainWindow& w = *rig.window;
    rig.connectPhone();
    int highest = -1;
    // Tracks the highest bar value reached. At the fifth chunk it posts Dissconnect to run inside
    // the dump.
    connect(w.progressBar, &QProgressBar::valueChanged, &w, [&](int position) {
        highest = std::max(highest, position);
        if (position == 5) {
            postToPump([&] { w.disconnectAction->trigger(); });
        }
    });
    rig.pressDump();
    // 81 is the chunk count of the default 128 x 160 16-bit phone. Even after the disconnect, the
    // bar runs up to it before the dump fails.
    QCOMPARE(highest, 81);
    QCOMPARE(rig.boxes, (std::vector<ShownBox>{kConnectionOk, kConnectionClosed}));
    QCOMPARE(rig.errors, std::vector<ShownBox>{kStreamReadError});
    QVERIFY(!w.dumpButton->isEnabled());
    QVERIFY(!w.saveDumpButton->isEnabled());
}

void MainWindowTest::endDuringDumpWaitsForTheDumpToReturn_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("window closed") << "close";
    QTest::newRow("File > Exit") << "exit";
}

void MainWindowTest::endDuringDumpWaitsForTheDumpToReturn() {
    QFETCH(QString, way);
    WindowRig rig;
    MainWindow& w = *rig.window;
    rig.connectPhone();
    bool closedAtOnce = false;
    int endsDuringDump = -1;
    // Closing or exiting is posted at the fifth chunk. The lambda then records at once whether the
    // device is closed and how many end requests have been made so far.
    connect(w.progressBar, &QProgressBar::valueChanged, &w, [&](int position) {
        if (position == 5) {
            postToPump([&] {
                if (way == "close") {
                    w.close();
                } else {
                    w.exitAction->trigger();
                }
                closedAtOnce = !rig.channel().isOpen() && !rig.phone().isOpen();
                endsDuringDump = rig.endRequests;
            });
        }
    });
    rig.pressDump();
    QVERIFY(closedAtOnce);
    // No end request while the dump is still on the stack. The program may end only after the dump
    // has returned.
    QCOMPARE(endsDuringDump, 0);
    QVERIFY(!w.isVisible());
    // The device went away under the dump, so it stops short; as the program is ending, that is not shown.
    QVERIFY(rig.errors.empty());
    QCOMPARE(rig.endRequests, 0);
    // The first pass of the event loop delivers exactly one end request. The second pass adds
    // none, so the end is requested only once.
    QCoreApplication::processEvents();
    QCOMPARE(rig.endRequests, 1);
    QCoreApplication::processEvents();
    QCOMPARE(rig.endRequests, 1);
}

void MainWindowTest::escStopsTheDumpAndChangesNothingElse() {
    // A first dump from a 96 x 65 phone gives a reference picture. A stopped dump of the larger
    // phone must leave that picture untouched.
    WindowRig rig(phoneOf(96, 65, 12));
    MainWindow& w = *rig.window;
    rig.connectPhone();
    rig.pressDump();
    const QImage onScreen = w.pictureView->picture();
    QCOMPARE(onScreen.size(), QSize(96, 65));

    w.disconnectAction->trigger();
    rig.replacePhone(phoneOf(128, 160, 13));
    rig.connectPhone();
    int highest = -1;
    const QMetaObject::Connection pressEsc =
        connect(w.progressBar, &QProgressBar::valueChanged, &w, [&](int position) {
            highest = std::max(highest, position);
            if (position == 5) {
                // Esc on the button that has the focus, as the user presses it: the window takes it.
                postToPump([&] { QTest::keyClick(w.dumpButton, Qt::Key_Escape); });
            }
        });
    rig.pressDump();

    QCOMPARE(highest, 5);  // the chunk read in progress ended the dump
    QVERIFY(rig.errors.empty());
    QCOMPARE(rig.boxes.size(), std::size_t{3});  // the two connects and the disconnect, nothing more
    QCOMPARE(w.pictureGroup->title(), QStringLiteral("Bitmap - 128 x 160"));
    QCOMPARE(w.progressBar->value(), 0);
    QCOMPARE(w.pictureView->picture(), onScreen);
    // The bitmap is still the 96-pixel one, so the stopped dump replaced neither the picture nor
    // the bitmap.
    QCOMPARE(w.dumpBitmap()->width(), 96);
    QVERIFY(w.saveDumpButton->isEnabled());
    QVERIFY(w.dumpButton->isEnabled());
    // Esc stops only the dump. The connection stays open and Dump stays usable.
    QVERIFY(rig.channel().isOpen());
    QVERIFY(!w.commandRunning());

    // With no dump running, Esc does nothing at all.
    QTest::keyClick(w.dumpButton, Qt::Key_Escape);
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(rig.boxes.size(), std::size_t{3});
    QVERIFY(rig.errors.empty());
    QCOMPARE(rig.endRequests, 0);
    QVERIFY(w.isVisible());
    QCOMPARE(w.pictureView->picture(), onScreen);

    // The next dump is not thrown by the chunks the stopped one left behind.
    disconnect(pressEsc);
    rig.pressDump();
    QVERIFY(rig.errors.empty());
    QCOMPARE(w.pictureView->picture().size(), QSize(128, 160));
}

void MainWindowTest::windowEventsRunWhileAReadWaits() {
    VirtualPhoneConfig silentOnce = phoneOf(128, 160, 13);
    // The phone leaves chunk 3 unanswered for 400 ms, so the read times out and the dump ends in a
    // stream read error.
    silentOnce.faults.unansweredChunk = 3;
    silentOnce.faults.unansweredWaitMs = 400;
    WindowRig rig(silentOnce);
    rig.connectPhone();
    int firedWhileWaiting = 0;
    QTimer timer;
    // The timer counts its firings only while the phone is waiting. Each count proves that the
    // event loop ran during the blocked read.
    connect(&timer, &QTimer::timeout, &timer, [&] { firedWhileWaiting += rig.phone().waiting() ? 1 : 0; });
    timer.start(10);
    rig.pressDump();

    QVERIFY(rig.phone().lastWaitEnd() == snapwick::VirtualPhone::WaitEnd::TimedOut);
    // About one firing per 30 ms of the 400 ms wait; without pumping inside the wait there would be none.
    QVERIFY2(firedWhileWaiting >= 5, qPrintable(QString::number(firedWhileWaiting)));
    QCOMPARE(rig.errors, std::vector<ShownBox>{kStreamReadError});
}

void MainWindowTest::closeDuringAWaitingReadCancelsIt_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("File > Dissconnect") << "dissconnect";
    QTest::newRow("File > Exit") << "exit";
    QTest::newRow("window closed") << "close";
}

void MainWindowTest::closeDuringAWaitingReadCancelsIt() {
    QFETCH(QString, way);
    VirtualPhoneConfig silent = phoneOf(128, 160, 13);
    silent.faults.unansweredChunk = 3;
    // With a 60-second wait, the read can end only through the close done by the timer.
    // lastWaitEnd must then say Closed, not TimedOut.
    silent.faults.unansweredWaitMs = 60000;  // only the close ends this wait
    WindowRig rig(silent);
    MainWindow& w = *rig.window;
    rig.connectPhone();
    bool closedAtOnce = false;
    bool acted = false;
    QTimer timer;
    // Acts exactly once, on the first timer tick that finds the phone waiting. It records whether
    // the device was closed immediately inside that call.
    connect(&timer, &QTimer::timeout, &timer, [&] {
        if (acted || !rig.phone().waiting()) {
            return;
        }
        acted = true;
        if (way == "dissconnect") {
            w.disconnectAction->trigger();
        } else if (way == "exit") {
            w.exitAction->trigger();
        } else {
            w.close();
        }
        closedAtOnce = !rig.channel().isOpen() && !rig.phone().isOpen();
    });
    timer.start(10);
    rig.pressDump();

    QVERIFY(acted);
    QVERIFY(closedAtOnce);
    QVERIFY(rig.phone().lastWaitEnd() == snapwick::VirtualPhone::WaitEnd::Closed);
    QVERIFY(!w.commandRunning());
    QVERIFY(w.pictureView->picture().isNull());
    // Dissconnect reports the failed read and keeps the window. Exit and closing the window hide
    // it, show no error, and request the end only on the next pass of the event loop.
    if (way == "dissconnect") {
        QCOMPARE(rig.boxes, (std::vector<ShownBox>{kConnectionOk, kConnectionClosed}));
        QCOMPARE(rig.errors, std::vector<ShownBox>{kStreamReadError});
        QVERIFY(!w.dumpButton->isEnabled());
        QVERIFY(w.isVisible());
        QCOMPARE(rig.endRequests, 0);
    } else {
        QVERIFY(rig.errors.empty());
        QVERIFY(!w.isVisible());
        QCOMPARE(rig.endRequests, 0);
        QCoreApplication::processEvents();
        QCOMPARE(rig.endRequests, 1);
    }
}

void MainWindowTest::closeWhileConnectBoxIsOpenEndsAfterIt() {
    WindowRig rig;
    bool closedAtOnce = false;
    // Runs while the connect box is up. close() returns false here, yet the phone is already
    // closed and the window hidden. The end is requested only after the box has returned. A failed
    // QVERIFY inside the lambda leaves only the lambda, but QtTest still marks the test as failed.
    rig.onBox = [&](const ShownBox&) {
        QVERIFY(!rig.window->close());
        closedAtOnce = !rig.phone().isOpen() && !rig.window->isVisible();
        QCOMPARE(rig.endRequests, 0);
    };
    rig.connectPhone();
    QVERIFY(closedAtOnce);
    QCOMPARE(rig.boxes, std::vector<ShownBox>{kConnectionOk});
    QCoreApplication::processEvents();
    QCOMPARE(rig.endRequests, 1);
}

void MainWindowTest::closeDuringConnectShowsNoBoxAndEnds() {
    WindowRig rig;
    bool closedDuringConnect = false;
    // Posted before connecting, so it runs from the connect's own pumping. The recorded
    // commandRunning() must be true.
    postToPump([&] {
        closedDuringConnect = rig.window->commandRunning();
        rig.window->close();
    });
    rig.connectPhone();
    QVERIFY(closedDuringConnect);
    // The connect went on to open the phone, but the program is ending: no box holds it up.
    QVERIFY(rig.boxes.empty());
    QVERIFY(!rig.window->isVisible());
    QCOMPARE(rig.endRequests, 0);
    QCoreApplication::processEvents();
    QCOMPARE(rig.endRequests, 1);
}

void MainWindowTest::endWithNoCommandRunningClosesDeviceAndEnds_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("connected");
    QTest::newRow("close, connected") << "close" << true;
    QTest::newRow("close, nothing open") << "close" << false;
    QTest::newRow("File > Exit, connected") << "exit" << true;
    QTest::newRow("File > Exit, nothing open") << "exit" << false;
}

// With no command running, ending closes the phone and channel and requests the end at once,
// without any event-loop pass. Ending adds no box, so the count is just the connect's OK box, if
// any.
void MainWindowTest::endWithNoCommandRunningClosesDeviceAndEnds() {
    QFETCH(QString, way);
    QFETCH(bool, connected);
    WindowRig rig;
    if (connected) {
        rig.connectPhone();
        QVERIFY(rig.phone().isOpen());
    }
    if (way == "close") {
        // With nothing running, close() is accepted and returns true, unlike the case with a
        // connect box open.
        QVERIFY(rig.window->close());
    } else {
        rig.window->exitAction->trigger();
    }
    QVERIFY(!rig.phone().isOpen());
    QVERIFY(!rig.channel().isOpen());
    QCOMPARE(rig.endRequests, 1);
    QCOMPARE(rig.boxes.size(), std::size_t{connected ? 1U : 0U});
}

void MainWindowTest::messageBoxHasNoOwnerAndLeavesWindowUsable() {
    WindowRig rig;
    QMessageBox* seen = nullptr;
    bool windowBlocked = true;
    // Runs while ShowOwnerlessMessage is waiting. It finds the visible QMessageBox among the
    // top-level widgets and checks it has no parent, is not modal and offers only Ok. It then runs
    // a window command and clicks Ok to close the box.
    postToPump([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                seen = box;
            }
        }
        QVERIFY(seen != nullptr);
        QVERIFY(seen->parentWidget() == nullptr);
        QCOMPARE(seen->windowModality(), Qt::NonModal);
        QCOMPARE(seen->icon(), QMessageBox::Information);
        QCOMPARE(seen->windowTitle(), QStringLiteral("Caption"));
        QCOMPARE(seen->text(), QStringLiteral("Text"));
        QCOMPARE(seen->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        // No active modal widget means the main window still takes input while the box is up.
        windowBlocked = QApplication::activeModalWidget() != nullptr;
        // A command of the main window runs while the box waits.
        rig.window->javaModeAction->trigger();
        QTest::mouseClick(seen->button(QMessageBox::Ok), Qt::LeftButton);
    });
    // The call returns only after the box has closed, as the checks below rely on. This box is a
    // real one, not recorded by the rig, so rig.boxes ends up holding only the Java notice.
    snapwick::ShowOwnerlessMessage(QMessageBox::Information, QStringLiteral("Caption"),
                                   QStringLiteral("Text"));
    QVERIFY(seen != nullptr);
    QVERIFY(!windowBlocked);
    QVERIFY(rig.window->javaCheckBox->isChecked());
    QCOMPARE(rig.boxes, std::vector<ShownBox>{kJavaNotice});
}

void MainWindowTest::errorsOutsideCommandsReachTheErrorBox() {
    WindowRig rig;
    FailingObject failing;
    QEvent sent(QEvent::User);
    // sendEvent delivers at once and returns false when the handler throws. postEvent takes
    // ownership of the new event, which is delivered and throws during processEvents.
    QVERIFY(!QCoreApplication::sendEvent(&failing, &sent));
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::Type(QEvent::User + 1)));
    QCoreApplication::processEvents();
    // Both errors are expected in delivery order. The box text ends with a full stop that the
    // first thrown message lacks.
    const std::vector<ShownBox> expected = {
        {QMessageBox::Critical, "Snapwick", "The phone said no."},
        {QMessageBox::Critical, "Snapwick", "Out of luck."},
    };
    QCOMPARE(rig.errors, expected);
    // The program goes on.
    rig.connectPhone();
    QVERIFY(rig.window->dumpButton->isEnabled());
}

SNAPWICK_SHELL_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
