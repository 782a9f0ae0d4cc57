// Save Dump through the real window, with the save dialog answered by the test.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QImageReader>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "WindowRig.h"
#include "shell/BitmapImage.h"
#include "shell/QtSaveDialog.h"

using snapwick::MainWindow;
using snapwick::testing::WindowRig;

namespace {

// What the dialog showed, and how the test answers it.
struct DialogVisit {
    // Absolute path of the folder the dialog opened in.
    QString directory;
    QString selectedFilter;
    QStringList filters;
    // Taken from the window's remembered saveDialog->fileName, not from the dialog's own widget.
    QString nameBox;
    bool saveMode = false;
    bool asksBeforeReplacing = true;
    QString defaultSuffix;
};

// confirm false means the dialog is cancelled. filterIndex counts from 1 into the dialog's name
// filters.
struct Answer {
    bool confirm = true;
    QString path;
    int filterIndex = 1;
    // As a user does it: the name typed into the name box, then the type picked from the list.
    bool typedBeforeType = false;
    // Or whatever else the user does in the dialog before pressing Save.
    std::function<void(QFileDialog&)> userActions = nullptr;
};

// Returns nullptr when the dialog has no child with that object name, as with a dialog that is not
// Qt's own widget dialog.
QLineEdit* nameBoxOf(QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Focuses and clears the box, then sends real key clicks, so the dialog reacts as it would to
// typing rather than to setText. A failed QVERIFY returns early from this void helper.
void typeName(QFileDialog& dialog, const QString& name) {
    QLineEdit* nameBox = nameBoxOf(dialog);
    QVERIFY(nameBox != nullptr);
    nameBox->setFocus();
    nameBox->clear();
    QTest::keyClicks(nameBox, name);
}

// Clicks the file in the dialog's view of the folder shown, list or details, once the view has it.
void clickFileInList(QFileDialog& dialog, const QString& name) {
    // Both views can exist at once, so only a visible one is taken; if both are visible, the tree
    // view wins because it comes last.
    QAbstractItemView* view = nullptr;
    for (const char* viewName : {"listView", "treeView"}) {
        auto* candidate = dialog.findChild<QAbstractItemView*>(QLatin1String(viewName));
        if (candidate != nullptr && candidate->isVisible()) {
            view = candidate;
        }
    }
    auto* files = dialog.findChild<QFileSystemModel*>();
    QVERIFY(view != nullptr && files != nullptr);
    const QString path = dialog.directory().filePath(name);
    // QFileSystemModel fills in a folder asynchronously. The file's rect stays empty until its row
    // exists, so the click waits for it.
    QTRY_VERIFY(!view->visualRect(files->index(path)).isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(files->index(path)).center());
}

// Opens the list of types and clicks the filterIndex-th, as a user picks a type.
void pickType(QFileDialog& dialog, int filterIndex) {
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types != nullptr);
    types->showPopup();
    QAbstractItemView* popup = types->view();
    QTRY_VERIFY(popup->isVisible());
    // filterIndex counts from 1 and the combo's rows from 0.
    const QRect item = popup->visualRect(types->model()->index(filterIndex - 1, 0));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, item.center());
    // Waits for the popup to close, so the pick has taken effect before the index is checked.
    QTRY_VERIFY(!popup->isVisible());
    QCOMPARE(types->currentIndex(), filterIndex - 1);
    // Whatever the pick set going runs before the user's next action.
    QCoreApplication::processEvents();
}

void pressSave(QFileDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons != nullptr && buttons->button(QDialogButtonBox::Save) != nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
}

// The main window over a 24-bit virtual phone, one dump taken, its save dialog answered from a queue.
class SaveRig {
  public:
    // The answer hook is installed before the phone is connected and the dump is taken, so no
    // dialog can appear without it. pressDump leaves a dump for Save Dump to save.
    SaveRig() : rig_(phone()) {
        rig_.answerSaveDialog = [this](QFileDialog& dialog) { return answer(dialog); };
        rig_.connectPhone();
        rig_.pressDump();
    }

    MainWindow& window() { return *rig_.window; }
    WindowRig& rig() { return rig_; }

    // Queues one answer per click. answer() takes them in order.
    void save(Answer answer) {
        answers_.push_back(std::move(answer));
        QTest::mouseClick(window().saveDumpButton, Qt::LeftButton);
    }

    std::vector<DialogVisit> visits;

  private:
    static snapwick::VirtualPhoneConfig phone() {
        snapwick::VirtualPhoneConfig config;
        // The saved images are checked against this 48x64 size.
        config.width = 48;
        config.height = 64;
        config.formatCode = 12;
        return config;
    }

    // Records what the dialog shows, then answers it in one of three ways. typedBeforeType is
    // checked first, then userActions. Otherwise the filter and file are set directly without
    // showing the dialog, and confirm alone decides the outcome. The return value tells the window
    // whether the user confirmed.
    bool answer(QFileDialog& dialog) {
        DialogVisit visit;
        visit.directory = dialog.directory().absolutePath();
        visit.selectedFilter = dialog.selectedNameFilter();
        visit.filters = dialog.nameFilters();
        visit.nameBox = QString::fromStdString(window().saveDialog->fileName);
        visit.saveMode = dialog.acceptMode() == QFileDialog::AcceptSave;
        visit.asksBeforeReplacing = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
        visit.defaultSuffix = dialog.defaultSuffix();
        visits.push_back(visit);
        const Answer given = answers_.front();
        answers_.erase(answers_.begin());
        if (given.confirm && given.typedBeforeType) {
            // Opens the target's folder first, so typing only the file name places it there.
            dialog.setDirectory(QFileInfo(given.path).absolutePath());
            return actThenSave(dialog, [&given](QFileDialog& shown) {
                typeName(shown, QFileInfo(given.path).fileName());
                pickType(shown, given.filterIndex);
            });
        }
        if (given.userActions) {
            return actThenSave(dialog, given.userActions);
        }
        if (given.confirm) {
            dialog.selectNameFilter(dialog.nameFilters().at(given.filterIndex - 1));
            dialog.selectFile(given.path);
        }
        return given.confirm;
    }

    // Shows the dialog, lets the user act in it and press Save; whether the dialog took that as confirmed.
    static bool actThenSave(QFileDialog& dialog, const std::function<void(QFileDialog&)>& userActions) {
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog)) {
            return false;
        }
        userActions(dialog);
        pressSave(dialog);
        dialog.hide();
        return dialog.result() == QDialog::Accepted;
    }

    WindowRig rig_;
    std::vector<Answer> answers_;
};

// The tests expect the reported format to follow the file's content, not its name; shot.JPG saved
// as BMP must read as bmp.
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
    void nameBoxStaysAsItIsWhenTheTypeChanges_data();
    void nameBoxStaysAsItIsWhenTheTypeChanges();
    void typeIsRememberedAndCancelKeepsIt();
    void windowShowsTheDumpAfterJpegAndPngSaves();
    void uncreatableFileShowsErrorAndSaveWorksAgain();

  private:
    // Replaced in init, so each test function starts with an empty folder.
    std::unique_ptr<QTemporaryDir> dir_;
};

void SaveDumpWindowTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// The filter text is label|pattern pairs. A trailing label with no pattern is dropped, and empty
// text gives no filters.
void SaveDumpWindowTest::nameFiltersComeFromTheFilterText() {
    QCOMPARE(snapwick::NameFiltersOf("BMP|*.bmp|JPG|*.jpg|PNG|*.png"),
             (QStringList{"BMP (*.bmp)", "JPG (*.jpg)", "PNG (*.png)"}));
    QCOMPARE(snapwick::NameFiltersOf(""), QStringList{});
    QCOMPARE(snapwick::NameFiltersOf("A|*.a|dangling"), QStringList{"A (*.a)"});
}

// A first save, cancelled, shows the dialog's starting state. The window adds extensions itself,
// so there is no default suffix. The dialog does not ask before replacing a file.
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

// Both ways of answering give the same result. A name with no known extension gets the selected
// type's extension: shot becomes shot.png, and shot.txt becomes shot.txt.bmp. A known extension in
// any case is kept even when another type is selected, so shot.JPG is written as BMP. .jpeg is not
// a listed extension, so shot.jpeg becomes shot.jpeg.jpg.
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
    // The window remembers the name as given, not the name written, together with the type.
    QCOMPARE(save.window().saveDialog->fileName, dir_->filePath(typed).toStdString());
    QCOMPARE(save.window().saveDialog->filterIndex, filterIndex);
    QVERIFY(save.rig().errors.empty());
}

// What the user does in a folder holding old.jpg before pressing Save.
using UserActions = std::function<void(QFileDialog&)>;
// Registers the function type so that it can be a data column.
Q_DECLARE_METATYPE(UserActions)

void SaveDumpWindowTest::nameBoxStaysAsItIsWhenTheTypeChanges_data() {
    QTest::addColumn<UserActions>("actions");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("nameBox");  // when Save is pressed
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("format");
    QTest::newRow("typed, then a file picked from the list, then the type")
        << UserActions([](QFileDialog& dialog) {
               typeName(dialog, "a.txt");
               clickFileInList(dialog, "old.jpg");
               pickType(dialog, 3);
           })
        << 3 << "old.jpg"
        << "old.jpg"
        << "png";
    QTest::newRow("picked from the list, then the type") << UserActions([](QFileDialog& dialog) {
        clickFileInList(dialog, "old.jpg");
        pickType(dialog, 1);
    }) << 1 << "old.jpg"
                                                         << "old.jpg"
                                                         << "bmp";
    QTest::newRow("typed, then one type after another") << UserActions([](QFileDialog& dialog) {
        typeName(dialog, "shot.bmp");
        pickType(dialog, 2);
        pickType(dialog, 3);
    }) << 3 << "shot.bmp"
                                                        << "shot.bmp"
                                                        << "png";
    QTest::newRow("typed, then the type already selected picked again")
        << UserActions([](QFileDialog& dialog) {
               typeName(dialog, "a.txt");
               pickType(dialog, 1);
           })
        << 1 << "a.txt"
        << "a.txt.bmp"
        << "bmp";
}

void SaveDumpWindowTest::nameBoxStaysAsItIsWhenTheTypeChanges() {
    QFETCH(UserActions, actions);
    QFETCH(int, filterIndex);
    QFETCH(QString, nameBox);
    QFETCH(QString, written);
    QFETCH(QString, format);
    QFile older(dir_->filePath("old.jpg"));
    // old.jpg must exist before the dialog opens so that the list can show it.
    QVERIFY(older.open(QIODevice::WriteOnly) && older.write("older file") == 10);
    older.close();
    SaveRig save;
    QString shownName;
    QStringList listedPatterns;
    Answer answer;
    answer.userActions = [&](QFileDialog& dialog) {
        // The dialog starts in the program's folder, so it is moved to the temporary folder before
        // the row's actions run.
        dialog.setDirectory(dir_->path());
        actions(dialog);
        // Captured just before Save is pressed, after all of the row's actions.
        shownName = nameBoxOf(dialog)->text();
        listedPatterns = dialog.findChild<QFileSystemModel*>()->nameFilters();
    };
    save.save(answer);

    QCOMPARE(shownName, nameBox);
    // The dialog's folder view lists only the chosen type's pattern, taken from kFileKinds by the
    // same 1-based index.
    QCOMPARE(listedPatterns,
             QStringList{QStringLiteral("*.") + QString::fromStdString(std::string(
                                                    snapwick::kFileKinds[filterIndex - 1].extension))});
    QCOMPARE(save.window().saveDialog->fileName, dir_->filePath(nameBox).toStdString());
    QCOMPARE(save.window().saveDialog->filterIndex, filterIndex);
    // written can be old.jpg itself, so duplicates are removed. The folder must hold exactly these
    // files and nothing else.
    QStringList files{"old.jpg", written};
    files.removeDuplicates();
    files.sort();
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files, QDir::Name), files);
    QCOMPARE(formatOf(dir_->filePath(written)), format);
    QVERIFY(save.rig().errors.empty());
}

// Each dialog opens with the last confirmed type, and a cancel leaves that type unchanged. Every
// visit still starts in the program's folder with an empty name box, even after saves elsewhere.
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
    QCOMPARE(save.window().saveDialog->filterIndex, 3);
}

void SaveDumpWindowTest::windowShowsTheDumpAfterJpegAndPngSaves() {
    SaveRig save;
    const QImage dumped = snapwick::ToQImage(*save.window().dumpBitmap());
    for (int filterIndex : {2, 3}) {
        // The picture is cleared before each save, so the comparison shows the window drew the
        // dump again after saving.
        save.window().pictureView->setPicture(QImage());
        save.save({true, dir_->filePath(QStringLiteral("view%1").arg(filterIndex)), filterIndex});
        QCOMPARE(save.window().pictureView->picture(), dumped.convertToFormat(QImage::Format_RGB32));
    }
    // The PNG holds the dump's pixels exactly.
    QCOMPARE(QImage(dir_->filePath("view3.png")).convertToFormat(QImage::Format_BGR888), dumped);
    QVERIFY(save.window().saveDumpButton->isEnabled());
}

// One error box, and no command left running. The next save then succeeds without adding to the
// errors.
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
