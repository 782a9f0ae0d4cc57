// Save Dump through the real window, with the save dialog answered by the test.
#include <QComboBox>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "WindowRig.h"
#include "shell/BitmapImage.h"
#include "shell/QtSaveDialog.h"

using snapwick::TMain;
using snapwick::testing::WindowRig;

namespace {

// What the dialog showed, and how the test answers it.
struct DialogVisit {
    QString directory;
    QString selectedFilter;
    QStringList filters;
    QString nameBox;
    bool saveMode = false;
    bool asksBeforeReplacing = true;
    QString defaultSuffix;
};

struct Answer {
    bool confirm = true;
    QString path;
    int filterIndex = 1;
    // As a user does it: the name typed into the name box, then the type picked from the list.
    bool typedBeforeType = false;
};

// Types the name into the dialog's name box, then picks the type from its list, as a user would.
void typeNameThenPickType(QFileDialog& dialog, const QString& name, int filterIndex) {
    auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(nameBox != nullptr && types != nullptr);
    nameBox->clear();
    QTest::keyClicks(nameBox, name);
    types->setCurrentIndex(filterIndex - 1);
    // What the list sends when the user picks an entry.
    emit types->activated(filterIndex - 1);
    emit types->textActivated(types->itemText(filterIndex - 1));
    QCoreApplication::processEvents();
}

// The main window over a 24-bit virtual phone, one dump taken, its save dialog answered from a queue.
class SaveRig {
  public:
    SaveRig() : rig_(phone()) {
        rig_.answerSaveDialog = [this](QFileDialog& dialog) { return answer(dialog); };
        rig_.connectPhone();
        rig_.pressDump();
    }

    TMain& window() { return *rig_.window; }
    WindowRig& rig() { return rig_; }

    void save(Answer answer) {
        answers_.push_back(std::move(answer));
        QTest::mouseClick(window().SaveDump, Qt::LeftButton);
    }

    std::vector<DialogVisit> visits;

  private:
    static snapwick::VirtualPhoneConfig phone() {
        snapwick::VirtualPhoneConfig config;
        config.width = 48;
        config.height = 64;
        config.formatCode = 12;
        return config;
    }

    bool answer(QFileDialog& dialog) {
        DialogVisit visit;
        visit.directory = dialog.directory().absolutePath();
        visit.selectedFilter = dialog.selectedNameFilter();
        visit.filters = dialog.nameFilters();
        visit.nameBox = QString::fromStdString(window().SD->FileName);
        visit.saveMode = dialog.acceptMode() == QFileDialog::AcceptSave;
        visit.asksBeforeReplacing = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
        visit.defaultSuffix = dialog.defaultSuffix();
        visits.push_back(visit);
        const Answer given = answers_.front();
        answers_.erase(answers_.begin());
        if (given.confirm && given.typedBeforeType) {
            dialog.setDirectory(QFileInfo(given.path).absolutePath());
            typeNameThenPickType(dialog, QFileInfo(given.path).fileName(), given.filterIndex);
        } else if (given.confirm) {
            dialog.selectNameFilter(dialog.nameFilters().at(given.filterIndex - 1));
            dialog.selectFile(given.path);
        }
        return given.confirm;
    }

    WindowRig rig_;
    std::vector<Answer> answers_;
};

QString formatOf(const QString& path) {
    return QString::fromLatin1(QImageReader(path).format());
}

}  // namespace

class SaveDumpWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void nameFiltersComeFromTheFilterText();
    void firstSaveStartsInProgramFolderWithBmp();
    void savesByTheSelectedType_data();
    void savesByTheSelectedType();
    void typeIsRememberedAndCancelKeepsIt();
    void windowShowsTheDumpAfterJpegAndPngSaves();
    void uncreatableFileShowsErrorAndSaveWorksAgain();

  private:
    std::unique_ptr<QTemporaryDir> dir_;
};

void SaveDumpWindowTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void SaveDumpWindowTest::nameFiltersComeFromTheFilterText() {
    QCOMPARE(snapwick::NameFiltersOf("BMP|*.bmp|JPG|*.jpg|PNG|*.png"),
             (QStringList{"BMP (*.bmp)", "JPG (*.jpg)", "PNG (*.png)"}));
    QCOMPARE(snapwick::NameFiltersOf(""), QStringList{});
    QCOMPARE(snapwick::NameFiltersOf("A|*.a|dangling"), QStringList{"A (*.a)"});
}

void SaveDumpWindowTest::firstSaveStartsInProgramFolderWithBmp() {
    SaveRig save;
    save.save({false, {}, 1});
    QCOMPARE(save.visits.size(), std::size_t{1});
    const DialogVisit& visit = save.visits.front();
    QCOMPARE(visit.directory, QCoreApplication::applicationDirPath());
    QCOMPARE(visit.filters, (QStringList{"BMP (*.bmp)", "JPG (*.jpg)", "PNG (*.png)"}));
    QCOMPARE(visit.selectedFilter, QStringLiteral("BMP (*.bmp)"));
    QVERIFY(visit.nameBox.isEmpty());
    QVERIFY(visit.saveMode);
    QVERIFY(!visit.asksBeforeReplacing);
    QVERIFY(visit.defaultSuffix.isEmpty());
}

void SaveDumpWindowTest::savesByTheSelectedType_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("typedBeforeType");
    for (const bool typedFirst : {false, true}) {
        const char* order = typedFirst ? ", typed before the type" : "";
        QTest::addRow("shot as PNG%s", order) << "shot" << 3 << "shot.png"
                                              << "png" << typedFirst;
        QTest::addRow("shot.JPG as BMP%s", order) << "shot.JPG" << 1 << "shot.JPG"
                                                  << "bmp" << typedFirst;
        QTest::addRow("shot.jpeg as JPG%s", order) << "shot.jpeg" << 2 << "shot.jpeg.jpg"
                                                   << "jpeg" << typedFirst;
        QTest::addRow("shot.txt as BMP%s", order) << "shot.txt" << 1 << "shot.txt.bmp"
                                                  << "bmp" << typedFirst;
    }
}

void SaveDumpWindowTest::savesByTheSelectedType() {
    QFETCH(QString, typed);
    QFETCH(int, filterIndex);
    QFETCH(QString, written);
    QFETCH(QString, format);
    QFETCH(bool, typedBeforeType);
    SaveRig save;
    save.save({true, dir_->filePath(typed), filterIndex, typedBeforeType});
    const QString path = dir_->filePath(written);
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QCOMPARE(formatOf(path), format);
    QCOMPARE(QImage(path).size(), QSize(48, 64));
    QCOMPARE(save.window().SD->FileName, dir_->filePath(typed).toStdString());
    QCOMPARE(save.window().SD->FilterIndex, filterIndex);
    QVERIFY(save.rig().errors.empty());
}

void SaveDumpWindowTest::typeIsRememberedAndCancelKeepsIt() {
    SaveRig save;
    save.save({true, dir_->filePath("first"), 2});
    save.save({false, {}, 1});
    save.save({true, dir_->filePath("second"), 3});
    save.save({false, {}, 1});
    QCOMPARE(save.visits.size(), std::size_t{4});
    const QString expected[] = {"BMP (*.bmp)", "JPG (*.jpg)", "JPG (*.jpg)", "PNG (*.png)"};
    for (std::size_t i = 0; i < save.visits.size(); ++i) {
        QCOMPARE(save.visits[i].selectedFilter, expected[i]);
        QCOMPARE(save.visits[i].directory, QCoreApplication::applicationDirPath());
        QVERIFY(save.visits[i].nameBox.isEmpty());
    }
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), (QStringList{"first.jpg", "second.png"}));
    QCOMPARE(save.window().SD->FilterIndex, 3);
}

void SaveDumpWindowTest::windowShowsTheDumpAfterJpegAndPngSaves() {
    SaveRig save;
    const QImage dumped = snapwick::ToQImage(*save.window().dumpBitmap());
    for (int filterIndex : {2, 3}) {
        save.window().Image->setPicture(QImage());
        save.save({true, dir_->filePath(QStringLiteral("view%1").arg(filterIndex)), filterIndex});
        QCOMPARE(save.window().Image->picture(), dumped);
    }
    // The PNG holds the dump's pixels exactly.
    QCOMPARE(QImage(dir_->filePath("view3.png")).convertToFormat(QImage::Format_BGR888), dumped);
    QVERIFY(save.window().SaveDump->isEnabled());
}

void SaveDumpWindowTest::uncreatableFileShowsErrorAndSaveWorksAgain() {
    SaveRig save;
    // A folder stands where the file should go, so the file cannot be created.
    const QString taken = dir_->filePath("taken.bmp");
    QVERIFY(QDir().mkdir(taken));
    save.save({true, taken, 1});
    QCOMPARE(save.rig().errors.size(), std::size_t{1});
    const auto& error = save.rig().errors.front();
    QCOMPARE(error.icon, QMessageBox::Critical);
    QCOMPARE(error.caption, QStringLiteral("Snapwick"));
    QVERIFY2(error.text.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(taken)),
             qPrintable(error.text));
    QVERIFY(!save.window().commandRunning());

    save.save({true, dir_->filePath("shot"), 1});
    QVERIFY(QFileInfo::exists(dir_->filePath("shot.bmp")));
    QCOMPARE(save.rig().errors.size(), std::size_t{1});
}

SNAPWICK_SHELL_TEST_MAIN(SaveDumpWindowTest)
#include "SaveDumpWindowTest.moc"
