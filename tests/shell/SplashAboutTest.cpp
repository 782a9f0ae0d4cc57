// The start-up splash and the About box.
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "WindowRig.h"
#include "shell/About.h"
#include "shell/uSplash.h"

using snapwick::LinkLabel;
using snapwick::TAboutBox;
using snapwick::TSplash;

// Stands in for the system's web browser.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

class SplashAboutTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void splashShowsItsPictureBorderlessAndCentred();
    void splashFadesOutOnceWhenItsTimerFires();
    void splashKeepsWaitingOnCloseButRemembersIt();
    void runSplashReturnsAfterTheFade();
    void aboutShowsNameVersionAndSupportNote();
    void linkLabelsOpenCopyOrIgnore_data();
    void linkLabelsOpenCopyOrIgnore();
    void onlyTheForumLinkShowsItsHint();
    void escapeLeavesAboutOpen();
    void helpAboutShowsAFreshModalDialogEachTime();

  private:
    UrlRecorder urls_;
};

void SplashAboutTest::initTestCase() {
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls_, "open");
}

void SplashAboutTest::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void SplashAboutTest::splashShowsItsPictureBorderlessAndCentred() {
    TSplash splash(60000);
    const QPixmap picture = splash.img1->pixmap();
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), QSize(290, 146));
    QCOMPARE(splash.img1->geometry(), QRect(0, 0, 290, 148));
    QCOMPARE(splash.size(), QSize(291, 147));
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(splash.AlphaBlendValue(), 255);
    QCOMPARE(splash.windowOpacity(), 1.0);
    QVERIFY(splash.tmr1->isActive());
    QCOMPARE(splash.tmr1->interval(), 60000);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    QVERIFY((splash.geometry().center() - screenCentre).manhattanLength() <= 2);
}

void SplashAboutTest::splashFadesOutOnceWhenItsTimerFires() {
    TSplash splash(20);
    QSignalSpy fired(splash.tmr1, &QTimer::timeout);
    splash.show();
    while (splash.tmr1->isActive()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCOMPARE(fired.size(), 1);
    QCOMPARE(splash.AlphaBlendValue(), 0);
    QCOMPARE(splash.windowOpacity(), 0.0);
    // A stopped timer stays silent.
    QTest::qWait(100);
    QCOMPARE(fired.size(), 1);
}

void SplashAboutTest::splashKeepsWaitingOnCloseButRemembersIt() {
    TSplash splash(60000);
    splash.show();
    QVERIFY(!splash.closeRequested());
    QVERIFY(!splash.close());
    QVERIFY(splash.isVisible());
    QVERIFY(splash.tmr1->isActive());
    QVERIFY(splash.closeRequested());
}

void SplashAboutTest::runSplashReturnsAfterTheFade() {
    QVERIFY(!snapwick::RunSplash(10));
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QVERIFY(qobject_cast<TSplash*>(top) == nullptr);
    }
}

void SplashAboutTest::aboutShowsNameVersionAndSupportNote() {
    TAboutBox box(nullptr);
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QCOMPARE(box.size(), QSize(378, 271));
    QCOMPARE(box.ProductName->text(), QStringLiteral("Snapwick"));
    QCOMPARE(box.Version->text(), QStringLiteral("2.0"));
    QVERIFY(!box.Copyright->text().isEmpty());
    QVERIFY(!box.ProgramIcon->pixmap().isNull());
    QCOMPARE(box.Support->title(), QStringLiteral("Support"));
    QVERIFY(box.mmo1->isReadOnly());
    const QStringList lines = box.mmo1->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), qsizetype{13});
    QCOMPARE(lines.first(), QStringLiteral("[EN]"));
    QVERIFY(lines.contains(QStringLiteral("[RU]")));
    QVERIFY(!(box.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(box.windowFlags() & Qt::WindowMinimizeButtonHint));
    // Every text is readable in full: nothing runs past the panel's edge.
    QCOMPARE(box.Panel1->geometry(), QRect(3, 3, 374, 262));
    QCOMPARE(box.Bevel1->geometry(), QRect(57, 69, 303, 7));
    QCOMPARE(box.Bevel2->geometry(), QRect(57, 92, 303, 9));
    QCOMPARE(box.bvl1->geometry(), QRect(57, 121, 303, 7));
    for (const QLabel* label : box.Panel1->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        QVERIFY2(box.Panel1->rect().contains(label->geometry()), qPrintable(label->objectName()));
    }
}

void SplashAboutTest::linkLabelsOpenCopyOrIgnore_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("copied");
    QTest::newRow("home page") << "lbllinkhome"
                               << "https://example.org/snapwick"
                               << "https://example.org/snapwick";
    QTest::newRow("forum, copied without its final /") << "LblLink"
                                                       << "https://example.org/forum/"
                                                       << "https://example.org/forum";
    QTest::newRow("second forum") << "lbl"
                                  << "https://example.org/users"
                                  << "https://example.org/users";
}

void SplashAboutTest::linkLabelsOpenCopyOrIgnore() {
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, copied);
    TAboutBox box(nullptr);
    box.show();
    auto* link = box.findChild<LinkLabel*>(name);
    QVERIFY(link != nullptr);
    QCOMPARE(link->text(), address);
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("untouched"));
    urls_.opened.clear();

    QTest::mouseClick(link, Qt::MiddleButton);
    QCOMPARE(clipboard->text(), QStringLiteral("untouched"));
    QVERIFY(urls_.opened.isEmpty());

    QTest::mouseClick(link, Qt::RightButton);
    QCOMPARE(clipboard->text(), copied);
    QVERIFY(urls_.opened.isEmpty());

    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(urls_.opened, QList<QUrl>{QUrl(address)});
    QCOMPARE(clipboard->text(), copied);
    QVERIFY(box.isVisible());
}

void SplashAboutTest::onlyTheForumLinkShowsItsHint() {
    TAboutBox box(nullptr);
    QCOMPARE(box.LblLink->toolTip(), QStringLiteral("right-click to copy to clipboard"));
    QVERIFY(box.lbllinkhome->toolTip().isEmpty());
    QVERIFY(box.lbl->toolTip().isEmpty());
}

void SplashAboutTest::escapeLeavesAboutOpen() {
    TAboutBox box(nullptr);
    QSignalSpy finished(&box, &QDialog::finished);
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QTest::keyClick(&box, Qt::Key_Escape);
    QVERIFY(box.isVisible());
    QCOMPARE(finished.size(), 0);
}

void SplashAboutTest::helpAboutShowsAFreshModalDialogEachTime() {
    snapwick::testing::WindowRig rig;
    QStringList versionsSeen;
    for (int opening = 0; opening < 2; ++opening) {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            QCOMPARE(box->parentWidget(), static_cast<QWidget*>(rig.window.get()));
            QVERIFY(box->isModal());
            versionsSeen << box->Version->text();
            box->Version->setText(QStringLiteral("changed"));
            box->close();
        });
        rig.window->About->trigger();
        QVERIFY(rig.window->findChild<TAboutBox*>() == nullptr);
    }
    QCOMPARE(versionsSeen, (QStringList{QStringLiteral("2.0"), QStringLiteral("2.0")}));
}

SNAPWICK_SHELL_TEST_MAIN(SplashAboutTest)
#include "SplashAboutTest.moc"
