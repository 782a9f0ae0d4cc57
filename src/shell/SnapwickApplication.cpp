#include "shell/SnapwickApplication.h"

#include "common/Errors.h"
#include "shell/CachedProgressBarStyle.h"
#include "shell/Look.h"

namespace snapwick {

SnapwickApplication::SnapwickApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(title());
    // Where QSettings keeps the window's choices.
    setOrganizationName(title());
    setWindowIcon(ProgramIcon());
    setStyle(new CachedProgressBarStyle(new WindowsGroupBoxStyle));
    LoadTahoma();
    SmoothSystemFonts();
    // The program ends through the main window's own paths, which wait for a running command to return.
    setQuitOnLastWindowClosed(false);
}

bool SnapwickApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showError(QString::fromStdString(error.what()));
    }
    return false;
}

void SnapwickApplication::reportError(const QString& message) {
    if (auto* application = qobject_cast<SnapwickApplication*>(QCoreApplication::instance())) {
        application->showError(message);
    } else {
        ShowOwnerlessMessage(QMessageBox::Critical, title(),
                             QString::fromStdString(errorBoxText(message.toStdString())));
    }
}

void SnapwickApplication::showError(const QString& message) {
    showError_(QMessageBox::Critical, title(), QString::fromStdString(errorBoxText(message.toStdString())));
}

}  // namespace snapwick
