#pragma once

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "capture/Bitmap.h"
#include "capture/LiveDumps.h"
#include "capture/ScreenDump.h"
#include "export/QuickSave.h"
#include "export/Recording.h"
#include "phonelink/Connect.h"
#include "phonelink/DeviceChannel.h"
#include "phonelink/PhoneDirectory.h"
#include "shell/ClientLayout.h"
#include "shell/MessageBoxes.h"
#include "shell/PictureView.h"
#include "shell/QtSaveDialog.h"
#include "shell/Sharing.h"

namespace snapwick {

// What the main window works with. The program passes the process-wide channel and the phones of its
// platform; tests pass a virtual phone's and answer the boxes themselves.
struct MainWindowServices {
    PhoneDirectory& phones;
    DeviceChannel& channel;
    ShowMessage showMessage = ShowOwnerlessMessage;
    // Ends the program; the window is destroyed on the way out.
    std::function<void()> endProgram;
    QtSaveDialog::Runner runSaveDialog = QtSaveDialog::runModal;
    PictureDragRunner runDrag = RunPictureDrag;
};

// The main window: connect, dump, see the picture, save it, Java mode, aboutAction, exit. Commands may run
// inside one another (the device routines pump events and the message boxes have no owner), so a request to
// end the program that arrives while a command runs closes the device at once and ends the program only
// once every running command has returned.
class MainWindow : public QMainWindow, private ConnectionView, private DumpObserver, private SaveView {
    Q_OBJECT
  public:
    // Where the window's frame opens, when the whole window fits on the screen there.
    static constexpr QPoint kPlace{359, 127};

    explicit MainWindow(MainWindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    QGroupBox* pictureGroup;
    PictureView* pictureView;
    QProgressBar* progressBar;
    std::unique_ptr<QtSaveDialog> saveDialog;
    // File, Edit, View, Settings, Help: the window's own menus, with the sharing and viewing ones between
    // them where desktop programs have them.
    QMenuBar* mainMenu;
    QMenu* fileMenu;
    // File > Connect To: the phones attached when the menu opens, to connect to the one picked. The window's
    // title then names the phone.
    QMenu* connectToMenu;
    QMenu* settingsMenu;
    QMenu* helpMenu;
    QAction* aboutAction;
    QAction* connectAction;
    QAction* disconnectAction;
    QAction* exitAction;
    QAction* javaModeAction;
    QGroupBox* controlGroup;
    QPushButton* dumpButton;
    QCheckBox* javaCheckBox;
    QPushButton* saveDumpButton;
    // The two buttons' commands in the File menu, with keys of their own: enabled with their buttons, and
    // run as a click on them.
    QAction* dumpAction;
    QAction* saveDumpAction;

    // The live view, after the menus above: View > Live (F5) repeats the dump and shows each frame,
    // View > Record writes the frames into a recording of Settings > Recording's format while Live runs.
    QMenu* viewMenu;
    QAction* liveAction;
    QAction* recordAction;
    // View > Actual Pixels: the window takes the size that shows the picture with each phone pixel an
    // Enlargement x Enlargement block of the screen's own pixels, at any desktop scale. Off at first; the
    // choice is kept in the settings for the next start.
    QAction* actualPixelsAction;
    // Sharing the picture, after the menus above: Edit > Copy and Quick Save, Settings > Enlargement, and
    // dragging the picture out of the window.
    QMenu* editMenu;
    QAction* copyAction;
    QAction* quickSaveAction;
    QMenu* enlargementMenu;
    QActionGroup* enlargementGroup;
    static constexpr int kMaxEnlargement = 4;
    // Settings > Recording: the format of View > Record's file (its default name's type follows it), the
    // rate (As Captured, or a steady number of frames a second) and Changes Only, all remembered.
    QMenu* recordingMenu;
    QActionGroup* recordingFormatGroup;
    QActionGroup* frameRateGroup;
    QAction* changesOnlyAction;
    // How long the title names the file that Quick Save wrote.
    static constexpr int kSavedNoticeMilliseconds = 4000;

    const Bitmap* dumpBitmap() const { return dumpBitmap_.get(); }
    // How many times the picture is enlarged in what Copy, a drag, Quick Save and Save Dump give.
    int enlargement() const;
    // What View > Record writes, as Settings > Enlargement and Settings > Recording say.
    RecordingSettings recordingSettings() const;
    // What a drag of the picture carries (its PNG file is written on the way). Throws as Save Dump does.
    std::unique_ptr<QMimeData> pictureDragData();
    bool commandRunning() const { return runningCommands_ > 0; }

  public slots:
    void dumpScreen();
    void saveDump();
    void onJavaCheckBoxToggled();
    void connectPhone();
    void connectChosenPhone(const PhoneEntry& phone);
    void disconnectPhone();
    void exitProgram();
    void toggleJavaMode();
    void showAbout();
    void toggleLive();
    void toggleRecording();
    void copyPicture();
    void quickSave();
    void startPictureDrag();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Esc stops the live view and a running dump after the read in progress (ScreenDump::stop), wherever
    // the focus is in the window (a menu bar still active after a menu was closed with Esc takes every Esc
    // for itself); otherwise it does nothing. The key goes on to its widget either way, so the same press
    // also lets go of the menu bar.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Runs one command. An error it throws ends it and is shown in the error box once it has returned,
    // unless the program is about to end.
    template <typename Command>
    void runCommand(Command command);

    void buildControls(QWidget* client);
    void buildMenu();
    void addButtonCommands();
    // Puts a menu of the window's additions into the bar before Settings.
    QMenu* insertMenu(const char* name, const QString& caption);
    void connectHandlers();
    void requestEnd();
    // A menu bar let go with Esc after menus were opened and closed from the keyboard keeps the focus,
    // where Space and Tab do nothing: it goes back to the control that had it before.
    void takeFocusFromIdleMenuBar();
    // Puts the window's frame at `wanted`, or just far enough from it to be whole on the screen there.
    void keepOnScreen(QPoint wanted);
    void addPhoneChooser();
    void listPhonesToConnect();
    // The title when nothing passing is shown in it: the program's name, and the phone picked with
    // File > Connect To while it is connected.
    QString plainTitle() const;
    void addLiveView();
    void addActualPixels();
    // Sizes the image area, and with it the window, for the picture shown and the view chosen.
    void layOutForPicture();
    void applyLayout(const ClientLayout& layout);
    void liveTick();
    void takeLiveFrame();
    void recordLiveFrame(const LiveDumps& dumps);
    // Ends the live view and finishes its recording. A frame still being taken ends after the read in
    // progress and shows nothing; a failure it meets then is not shown.
    void stopLive();
    void showPlainCaption(const LiveDumps& dumps);
    // After a frame failed: true when the phone has gone away, and the live view (with its recording) now
    // waits for the same phone to come back.
    bool awaitPhoneGone();
    std::optional<PhoneEntry> openPhoneEntry();
    void lookForAwaitedPhone();
    void stopAwaitingPhone();
    QString recordingTitle() const;
    void startRecording();
    void finishRecording();
    void addSharing();
    void buildSharingMenus();
    void addRecordingSettings();
    void enableSharing();
    void showSavedNotice(const std::string& path);
    // The user's pictures folder, in the system's encoding of file names.
    static std::string picturesFolder();
    // Where Quick Save and Record put their files: the folder of the last save, else pictures, else home.
    std::string quickSaveFolder() const;
    void showMessage(const QString& caption, const QString& text);

    // ConnectionView
    void showInformation(const std::string& text, const std::string& caption) override;
    void setConnected(bool connected) override;
    // DumpObserver
    void captionChanged(const std::string& caption) override;
    void progressRangeChanged(int chunkCount) override;
    void progressChanged(int position) override;
    void pictureReady(const Bitmap& picture) override;
    // SaveView
    void showSavedPicture(const Bitmap& picture, SavedKind kind) override;

    MainWindowServices services_;
    ScreenDump dump_;
    std::unique_ptr<Bitmap> dumpBitmap_;
    int runningCommands_ = 0;
    bool shownBefore_ = false;
    // How often and how many times the window looks whether its frame is known, to be placed with it.
    static constexpr int kFramingCheckMilliseconds = 50;
    static constexpr int kFramingChecks = 40;
    QPointer<QWidget> lastFocus_;  // the last of the window's controls that had the focus
    bool endRequested_ = false;
    // One dump per tick of a zero timer, from the event loop, so that the window and its commands stay
    // alive between frames. A live view switched off and on again while a dump runs is a new one: the old
    // one's dumps object lives on until its dump has returned.
    struct LiveState {
        QTimer tick;
        std::shared_ptr<LiveDumps> dumps;  // while Live is on
        std::unique_ptr<FrameRecorder> recording;
        bool dumpRunning = false;
        std::optional<PhoneEntry> phone;    // the phone the live view takes its frames from
        std::optional<PhoneEntry> awaited;  // that phone, gone away, while the view waits for it
        QTimer awaitTick;                   // looks for it a few times a second
    } live_;
    QuickSaveTarget quickSaveTarget_;
    std::optional<PhoneEntry> pickedPhone_;     // being connected to through File > Connect To
    std::optional<PhoneEntry> connectedPhone_;  // connected through File > Connect To
    QTimer savedNoticeTimer_;
    std::unique_ptr<QTemporaryDir> dragFolder_;  // made by the first drag, removed with the window
};

}  // namespace snapwick
