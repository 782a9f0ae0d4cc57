#include "shell/QtSaveDialog.h"

namespace snapwick {

QStringList NameFiltersOf(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
    }
    return filters;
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
