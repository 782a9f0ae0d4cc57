#pragma once

#include <QApplication>

#include "shell/MessageBoxes.h"

namespace snapwick {

// The application object. An error thrown by a command ends that command only: it is caught here, on its
// way out of the event handling, and shown in an error box captioned "Snapwick"; the program goes on.
class SnapwickApplication : public QApplication {
    Q_OBJECT
  public:
    static constexpr const char* kTitle = "Snapwick";

    SnapwickApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Tests answer the error box themselves.
    void setErrorBox(ShowMessage showError) { showError_ = std::move(showError); }
    void showError(const QString& message);

  private:
    ShowMessage showError_ = ShowOwnerlessMessage;
};

}  // namespace snapwick
