// The windows as a real X server shows them under a window manager (see with-window-manager.sh): the frames
// the window manager puts around them, their places on the screen, and the pixels on screen.
#include <QTest>
#include <QTimer>

#include "WindowRig.h"
#include "shell/About.h"

using snapwick::TAboutBox;
using snapwick::TMain;
using snapwick::testing::WindowRig;

namespace {

// True once the window manager has put its frame around the window and the window has stopped moving.
bool waitForFrame(const QWidget& window) {
    if (!QTest::qWaitFor([&] { return window.isVisible() && window.frameGeometry() != window.geometry(); })) {
        return false;
    }
    QRect last;
    return QTest::qWaitFor([&] {
        const QRect now = window.frameGeometry();
        const bool settled = now == last;
        last = now;
        QTest::qWait(100);
        return settled;
    });
}

// Runs inspect on the modal dialog the action opens, then closes the dialog.
template <typename Dialog>
void inspectModal(const std::function<void()>& open, const std::function<void(Dialog&)>& inspect) {
    QTimer::singleShot(0, [&] {
        Dialog* dialog = nullptr;
        if (QTest::qWaitFor(
                [&] { return (dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())); })) {
            inspect(*dialog);
            dialog->close();
        }
    });
    open();
}

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT
  private slots:
    void mainWindowFrameStandsAtItsLaidOutPlace();
    void aboutFrameIsCentredOnTheMainWindowFrame();
};

void DesktopTest::mainWindowFrameStandsAtItsLaidOutPlace() {
    WindowRig rig;
    const TMain& w = *rig.window;
    QVERIFY(waitForFrame(w));
    QCOMPARE(w.frameGeometry().topLeft(), QPoint(359, 127));
    QCOMPARE(w.centralWidget()->size(), QSize(259, 449));
}

void DesktopTest::aboutFrameIsCentredOnTheMainWindowFrame() {
    WindowRig rig;
    QVERIFY(waitForFrame(*rig.window));
    const QRect main = rig.window->frameGeometry();
    QRect about;
    inspectModal<TAboutBox>([&] { rig.window->About->trigger(); },
                            [&](TAboutBox& box) {
                                if (waitForFrame(box)) {
                                    about = box.frameGeometry();
                                }
                            });
    QVERIFY(about.isValid());
    QCOMPARE(about.topLeft(), QPoint(main.x() + (main.width() - about.width()) / 2,
                                     main.y() + (main.height() - about.height()) / 2));
}

SNAPWICK_SHELL_TEST_MAIN(DesktopTest)
#include "DesktopTest.moc"
