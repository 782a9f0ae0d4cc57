#include "shell/QtSaveDialog.h"

#include <QLineEdit>
#include <memory>

namespace snapwick {

QStringList NameFiltersOf(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
    }
    return filters;
}

// Qt's own save dialog gives the typed name the extension of every type picked afterwards. Here the type
// decides the format and the name stays as typed, so the name the user typed is put back after each pick.
void KeepTypedNameAcrossTypeChanges(QFileDialog& dialog) {
    auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (nameBox == nullptr) {
        return;  // a native dialog of the desktop, which leaves names alone
    }
    auto typed = std::make_shared<QString>();
    QObject::connect(nameBox, &QLineEdit::textEdited, nameBox,
                     [typed](const QString& text) { *typed = text; });
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, nameBox,
        [nameBox, typed] {
            if (!typed->isEmpty()) {
                nameBox->setText(*typed);
            }
        },
        Qt::QueuedConnection);
}

bool QtSaveDialog::RunModal(QFileDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

QtSaveDialog::QtSaveDialog(QWidget* owner, Runner run) : owner_(owner), run_(std::move(run)) {}

bool QtSaveDialog::Execute() {
    QFileDialog dialog(owner_);
    dialog.setObjectName(QStringLiteral("SD"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(QString());
    dialog.setDirectory(QString::fromStdString(InitialDir));
    const QStringList filters = NameFiltersOf(Filter);
    dialog.setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size()) {
        dialog.selectNameFilter(filters[FilterIndex - 1]);
    }
    dialog.selectFile(QString::fromStdString(FileName));
    KeepTypedNameAcrossTypeChanges(dialog);
    if (!run_(dialog)) {
        return false;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) {
        return false;
    }
    FileName = chosen.first().toStdString();
    FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

}  // namespace snapwick
