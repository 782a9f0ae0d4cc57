#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace snapwick {

// Shows a message box with one OK button and returns once the user has closed it.
using ShowMessage = std::function<void(QMessageBox::Icon icon, const QString& caption, const QString& text)>;

// The program's message box: no owner window, so the main window stays usable and its commands can run
// while the box waits; the caller goes on once the box is closed.
void ShowOwnerlessMessage(QMessageBox::Icon icon, const QString& caption, const QString& text);

// Closes every box of ShowOwnerlessMessage still waiting, as its close box would: each of those calls
// returns.
void CloseOwnerlessMessages();

}  // namespace snapwick
