// The window driven from the keyboard alone, as the system delivers keys: to the widget that has the focus,
// to an open menu, or to the menu bar left active after a menu was closed with Esc.
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QTest>

#include "WindowRig.h"

using snapwick::MainWindow;
using snapwick::VirtualPhoneConfig;
using snapwick::testing::WindowRig;

namespace {

constexpr int kWaitMs = 20000;

VirtualPhoneConfig movingPhone() {
    VirtualPhoneConfig config;
    config.width = 32;
    config.height = 24;
    config.animate = true;
    return config;
}

// A key pressed on the keyboard: through the window system, so that shortcuts, open menus and the focus
// decide where it goes.
void press(MainWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window.windowHandle(), key, modifiers);
}

// Where the focus is put before the keys under test are pressed.
enum class FocusPlace { DumpButton, JavaBox, MenuBarAfterMenus };

// Opens two menus from the keyboard and closes each with Esc, as the user does who looks for a command:
// the menu bar keeps the focus.
void useMenusFromTheKeyboard(MainWindow& w) {
    for (const Qt::Key menuKey : {Qt::Key_F, Qt::Key_S}) {
        press(w, menuKey, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        press(w, Qt::Key_Escape);
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    }
}

void putFocus(MainWindow& w, FocusPlace place) {
    switch (place) {
        case FocusPlace::DumpButton:
            w.dumpButton->setFocus();
            break;
        case FocusPlace::JavaBox:
            w.javaCheckBox->setFocus();
            break;
        case FocusPlace::MenuBarAfterMenus:
            useMenusFromTheKeyboard(w);
            break;
    }
}

void addFocusRows(const char* what) {
    QTest::addRow("%s, focus on Dump", what) << FocusPlace::DumpButton;
    QTest::addRow("%s, focus on JAVA", what) << FocusPlace::JavaBox;
    QTest::addRow("%s, menu bar active after Alt+F Esc Alt+S Esc", what) << FocusPlace::MenuBarAfterMenus;
}

}  // namespace

Q_DECLARE_METATYPE(FocusPlace)

class KeyboardTest : public QObject {
    Q_OBJECT
  private slots:
    void escEndsLiveWhereverTheFocusIs_data();
    void escEndsLiveWhereverTheFocusIs();
    void escInAnOpenMenuClosesOnlyTheMenu();
    void commandKeysWorkWhereverTheFocusIs_data();
    void commandKeysWorkWhereverTheFocusIs();
    void commandKeysWaitForTheirButtons();
    void spaceAfterAKeyboardConnectDumpsInsteadOfTickingJava();
};

void KeyboardTest::escEndsLiveWhereverTheFocusIs_data() {
    QTest::addColumn<FocusPlace>("place");
    addFocusRows("Esc");
}

void KeyboardTest::escEndsLiveWhereverTheFocusIs() {
    QFETCH(FocusPlace, place);
    WindowRig rig(movingPhone());
    MainWindow& w = *rig.window;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    rig.connectPhone();
    w.liveAction->trigger();
    QWidget* const focusBefore = QApplication::focusWidget();
    putFocus(w, place);
    if (place == FocusPlace::MenuBarAfterMenus) {
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.mainMenu));
    }
    QVERIFY2(w.liveAction->isChecked(), "closing a menu with Esc leaves the live view running");
    QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() >= 2, kWaitMs);

    press(w, Qt::Key_Escape);
    QVERIFY(!w.liveAction->isChecked());
    const int dumps = rig.phone().dumpsAnswered();
    QTest::qWait(100);
    QCOMPARE(rig.phone().dumpsAnswered(), dumps);
    QCOMPARE(rig.errors, std::vector<snapwick::testing::ShownBox>{});
    if (place == FocusPlace::MenuBarAfterMenus) {
        // The same Esc lets go of the menu bar, and the focus is back on the control that had it.
        QTRY_VERIFY(QApplication::focusWidget() != w.mainMenu);
        QCOMPARE(QApplication::focusWidget(), focusBefore);
    }
}

void KeyboardTest::escInAnOpenMenuClosesOnlyTheMenu() {
    WindowRig rig(movingPhone());
    MainWindow& w = *rig.window;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    rig.connectPhone();
    w.liveAction->trigger();
    press(w, Qt::Key_V, Qt::AltModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(w.viewMenu));
    press(w, Qt::Key_Escape);
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    QVERIFY(w.liveAction->isChecked());
    const int dumps = rig.phone().dumpsAnswered();
    QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() > dumps, kWaitMs);
    w.liveAction->trigger();
}

void KeyboardTest::commandKeysWorkWhereverTheFocusIs_data() {
    QTest::addColumn<FocusPlace>("place");
    addFocusRows("Ctrl+N, Ctrl+S, F5");
}

// Dump (Ctrl+N), Save Dump (Ctrl+S) and Live (F5) reach the window from any widget and from the menu bar.
void KeyboardTest::commandKeysWorkWhereverTheFocusIs() {
    QFETCH(FocusPlace, place);
    WindowRig rig(movingPhone());
    MainWindow& w = *rig.window;
    int saveDialogs = 0;
    rig.answerSaveDialog = [&](QFileDialog&) {
        ++saveDialogs;
        return false;
    };
    QVERIFY(QTest::qWaitForWindowActive(&w));
    rig.connectPhone();

    putFocus(w, place);
    press(w, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(rig.phone().dumpsAnswered(), 1);
    QVERIFY(w.dumpBitmap() != nullptr);

    putFocus(w, place);
    press(w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(saveDialogs, 1);

    putFocus(w, place);
    press(w, Qt::Key_F5);
    QVERIFY(w.liveAction->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(rig.phone().dumpsAnswered() >= 3, kWaitMs);
    press(w, Qt::Key_F5);
    QVERIFY(!w.liveAction->isChecked());
    QVERIFY2(!w.javaCheckBox->isChecked(), "no key meant for a command ticks Java mode");
    QCOMPARE(rig.errors, std::vector<snapwick::testing::ShownBox>{});
}

// The keys do what their buttons do, and nothing while a button is disabled: no Dump before a connect,
// no Save Dump before a picture.
void KeyboardTest::commandKeysWaitForTheirButtons() {
    WindowRig rig(movingPhone());
    MainWindow& w = *rig.window;
    int saveDialogs = 0;
    rig.answerSaveDialog = [&](QFileDialog&) {
        ++saveDialogs;
        return false;
    };
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const auto buttonsAndCommands = [&] {
        QCOMPARE(w.dumpAction->isEnabled(), w.dumpButton->isEnabled());
        QCOMPARE(w.saveDumpAction->isEnabled(), w.saveDumpButton->isEnabled());
    };
    buttonsAndCommands();
    press(w, Qt::Key_N, Qt::ControlModifier);
    press(w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(rig.channel().isOpen(), false);
    QCOMPARE(saveDialogs, 0);

    rig.connectPhone();
    buttonsAndCommands();
    press(w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(saveDialogs, 0);
    press(w, Qt::Key_N, Qt::ControlModifier);
    buttonsAndCommands();
    QVERIFY(w.saveDumpAction->isEnabled());
    w.disconnectAction->trigger();
    buttonsAndCommands();
    QVERIFY(!w.dumpAction->isEnabled());
    press(w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(saveDialogs, 1);
}

// Before a connect the JAVA box holds the focus, Dump being disabled. Connected from the menu by keys,
// the Space that follows takes a dump, and Java mode stays off.
void KeyboardTest::spaceAfterAKeyboardConnectDumpsInsteadOfTickingJava() {
    WindowRig rig(movingPhone());
    MainWindow& w = *rig.window;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.javaCheckBox));
    press(w, Qt::Key_F, Qt::AltModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(w.fileMenu));
    press(w, Qt::Key_C);
    QTRY_VERIFY(rig.channel().isOpen());
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);

    press(w, Qt::Key_Space);
    QTRY_COMPARE(rig.phone().dumpsAnswered(), 1);
    QVERIFY(!w.javaCheckBox->isChecked());
    QCOMPARE(rig.boxes.size(), std::size_t{1});  // "Connection OK!" alone, no Java notice
    // The JAVA box is still one Tab away and ticks with Space there, as it always did.
    w.javaCheckBox->setFocus();
    press(w, Qt::Key_Space);
    QVERIFY(w.javaCheckBox->isChecked());
    QCOMPARE(rig.boxes.back().caption, QStringLiteral("JAVA AutoScreen option :"));
}

SNAPWICK_SHELL_TEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
