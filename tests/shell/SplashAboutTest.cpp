// The start-up splash and the About box.
#include <QClipboard>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "WindowRig.h"
#include "shell/AboutDialog.h"
#include "shell/Look.h"
#include "shell/SplashScreen.h"

using snapwick::AboutDialog;
using snapwick::LinkLabel;
using snapwick::SplashScreen;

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
    void boldTahomaIsBoldWithoutGaps_data();
    void boldTahomaIsBoldWithoutGaps();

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
    SplashScreen splash(60000);
    const QPixmap picture = splash.picture->pixmap();
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), QSize(290, 146));
    QCOMPARE(splash.picture->geometry(), QRect(0, 0, 290, 148));
    QCOMPARE(splash.size(), QSize(291, 147));
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(splash.alphaValue(), 255);
    QCOMPARE(splash.windowOpacity(), 1.0);
    QVERIFY(splash.fadeTimer->isActive());
    QCOMPARE(splash.fadeTimer->interval(), 60000);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    QVERIFY((splash.geometry().center() - screenCentre).manhattanLength() <= 2);
}

// Short intervals, but above 20 ms: Qt's Windows dispatcher makes shorter timers multimedia timers, which
// under Wine do not wake a wait for events; each wait then took 30 s.
constexpr int kShortIntervalMs = 25;

void SplashAboutTest::splashFadesOutOnceWhenItsTimerFires() {
    SplashScreen splash(kShortIntervalMs);
    QSignalSpy fired(splash.fadeTimer, &QTimer::timeout);
    splash.show();
    while (splash.fadeTimer->isActive()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCOMPARE(fired.size(), 1);
    QCOMPARE(splash.alphaValue(), 0);
    QCOMPARE(splash.windowOpacity(), 0.0);
    // A stopped timer stays silent.
    QTest::qWait(100);
    QCOMPARE(fired.size(), 1);
}

void SplashAboutTest::splashKeepsWaitingOnCloseButRemembersIt() {
    SplashScreen splash(60000);
    splash.show();
    QVERIFY(!splash.closeRequested());
    QVERIFY(!splash.close());
    QVERIFY(splash.isVisible());
    QVERIFY(splash.fadeTimer->isActive());
    QVERIFY(splash.closeRequested());
}

void SplashAboutTest::runSplashReturnsAfterTheFade() {
    QVERIFY(!snapwick::RunSplash(kShortIntervalMs));
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QVERIFY(qobject_cast<SplashScreen*>(top) == nullptr);
    }
}

void SplashAboutTest::aboutShowsNameVersionAndSupportNote() {
    AboutDialog box(nullptr);
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QCOMPARE(box.size(), QSize(378, 271));
    QCOMPARE(box.productName->text(), QStringLiteral("Snapwick"));
    QCOMPARE(box.version->text(), QStringLiteral("2.0"));
    QVERIFY(!box.copyright->text().isEmpty());
    QVERIFY(!box.programIcon->pixmap().isNull());
    QCOMPARE(box.supportGroup->title(), QStringLiteral("Support"));
    QVERIFY(box.supportText->isReadOnly());
    const QStringList lines = box.supportText->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), qsizetype{13});
    QCOMPARE(lines.first(), QStringLiteral("[EN]"));
    QVERIFY(lines.contains(QStringLiteral("[RU]")));
    QVERIFY(!(box.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(box.windowFlags() & Qt::WindowMinimizeButtonHint));
    // Every text is readable in full: nothing runs past the panel's edge.
    QCOMPARE(box.panel->geometry(), QRect(3, 3, 374, 262));
    QCOMPARE(box.homeRule->geometry(), QRect(57, 69, 303, 7));
    QCOMPARE(box.forumRule->geometry(), QRect(57, 92, 303, 9));
    QCOMPARE(box.secondForumRule->geometry(), QRect(57, 121, 303, 7));
    for (const QLabel* label : box.panel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        QVERIFY2(box.panel->rect().contains(label->geometry()), qPrintable(label->objectName()));
    }
}

void SplashAboutTest::linkLabelsOpenCopyOrIgnore_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("copied");
    QTest::newRow("home page") << "homeLink"
                               << "https://example.org/snapwick"
                               << "https://example.org/snapwick";
    QTest::newRow("forum, copied without its final /") << "forumLink"
                                                       << "https://example.org/forum/"
                                                       << "https://example.org/forum";
    QTest::newRow("second forum") << "secondForumLink"
                                  << "https://example.org/users"
                                  << "https://example.org/users";
}

void SplashAboutTest::linkLabelsOpenCopyOrIgnore() {
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, copied);
    AboutDialog box(nullptr);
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
    AboutDialog box(nullptr);
    QCOMPARE(box.forumLink->toolTip(), QStringLiteral("right-click to copy to clipboard"));
    QVERIFY(box.homeLink->toolTip().isEmpty());
    QVERIFY(box.secondForumLink->toolTip().isEmpty());
}

void SplashAboutTest::escapeLeavesAboutOpen() {
    AboutDialog box(nullptr);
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
            auto* box = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            QCOMPARE(box->parentWidget(), static_cast<QWidget*>(rig.window.get()));
            QVERIFY(box->isModal());
            versionsSeen << box->version->text();
            box->version->setText(QStringLiteral("changed"));
            box->close();
        });
        rig.window->aboutAction->trigger();
        QVERIFY(rig.window->findChild<AboutDialog*>() == nullptr);
    }
    QCOMPARE(versionsSeen, (QStringList{QStringLiteral("2.0"), QStringLiteral("2.0")}));
}

void SplashAboutTest::boldTahomaIsBoldWithoutGaps_data() {
    QTest::addColumn<int>("pixelSize");
    // The bold sizes of the windows (the JAVA box, the About box's links and name), and at 1.5x and 2x.
    for (const int size : {13, 16, 24, 20, 32, 48}) {
        QTest::addRow("%d px", size) << size;
    }
}

// Bold letters are bolder than regular ones and fill their advances as those do: no gap after a "/" in
// the About box's addresses.
void SplashAboutTest::boldTahomaIsBoldWithoutGaps() {
#ifdef Q_OS_WIN
    QSKIP("The Windows program draws the system's own Tahoma");
#endif
    QFETCH(int, pixelSize);
    const QFontMetricsF regular(snapwick::Tahoma(pixelSize));
    const QFontMetricsF bold(snapwick::Tahoma(pixelSize, true));
    for (const QChar letter : QStringLiteral("/eh")) {
        QVERIFY2(bold.boundingRect(letter).width() > regular.boundingRect(letter).width(),
                 qPrintable(QStringLiteral("%1 is no bolder").arg(letter)));
        const qreal gap = bold.rightBearing(letter) - regular.rightBearing(letter);
        QVERIFY2(gap < 1.0, qPrintable(QStringLiteral("%1 leaves %2 px more after it").arg(letter).arg(gap)));
    }
}

SNAPWICK_SHELL_TEST_MAIN(SplashAboutTest)
#include "SplashAboutTest.moc"
