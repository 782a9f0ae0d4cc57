// The main window's Settings > Recording: what View > Record writes (an animated PNG, a GIF or an MP4
// video), at which rate, and whether only the frames that differ from the one before. Each choice is kept
// in the settings for the next start; the enlargement is Settings > Enlargement's.
#include <QSettings>

#include "shell/MainWindow.h"

namespace snapwick {

namespace {

const QString kFormatKey = QStringLiteral("recording/format");
const QString kRateKey = QStringLiteral("recording/framesPerSecond");
const QString kChangesOnlyKey = QStringLiteral("recording/changesOnly");

struct FormatItem {
    RecordingFormat format;
    const char* caption;
};
constexpr FormatItem kFormatItems[] = {
    {RecordingFormat::AnimatedPng, "Animated &PNG"},
    {RecordingFormat::Gif, "&GIF"},
    {RecordingFormat::Mp4, "&MP4 Video"},
};
constexpr int kRates[] = {0, 10, 15, 25, 30};

// A group of checkable items in the menu, one per value, the remembered one checked (else the first), and
// the choice remembered as it is made.
QActionGroup* addChoices(QMenu* menu, const QString& key,
                         const std::vector<std::pair<QString, int>>& choices) {
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    const int remembered = QSettings().value(key, choices.front().second).toInt();
    for (const auto& [caption, value] : choices) {
        QAction* item = menu->addAction(caption);
        item->setCheckable(true);
        item->setData(value);
        item->setChecked(value == remembered);
        group->addAction(item);
    }
    if (group->checkedAction() == nullptr) {
        group->actions().front()->setChecked(true);
    }
    QObject::connect(group, &QActionGroup::triggered, menu,
                     [key](QAction* item) { QSettings().setValue(key, item->data()); });
    return group;
}

}  // namespace

void MainWindow::addRecordingSettings() {
    recordingMenu = settingsMenu->addMenu(QStringLiteral("&Recording"));
    recordingMenu->setObjectName(QStringLiteral("recordingMenu"));
    std::vector<std::pair<QString, int>> formats;
    for (const FormatItem& item : kFormatItems) {
        formats.emplace_back(QString::fromLatin1(item.caption), static_cast<int>(item.format));
    }
    recordingFormatGroup = addChoices(recordingMenu, kFormatKey, formats);
    recordingMenu->addSeparator();
    std::vector<std::pair<QString, int>> rates;
    for (const int rate : kRates) {
        rates.emplace_back(rate == 0 ? QStringLiteral("&As Captured") : QStringLiteral("%1 fps").arg(rate),
                           rate);
    }
    frameRateGroup = addChoices(recordingMenu, kRateKey, rates);
    recordingMenu->addSeparator();
    changesOnlyAction = recordingMenu->addAction(QStringLiteral("&Changes Only"));
    changesOnlyAction->setObjectName(QStringLiteral("changesOnlyAction"));
    changesOnlyAction->setCheckable(true);
    changesOnlyAction->setChecked(QSettings().value(kChangesOnlyKey, false).toBool());
    connect(changesOnlyAction, &QAction::toggled, this,
            [](bool on) { QSettings().setValue(kChangesOnlyKey, on); });
}

RecordingSettings MainWindow::recordingSettings() const {
    RecordingSettings settings;
    settings.format = static_cast<RecordingFormat>(recordingFormatGroup->checkedAction()->data().toInt());
    settings.scale = enlargement();
    settings.framesPerSecond = frameRateGroup->checkedAction()->data().toInt();
    settings.changesOnly = changesOnlyAction->isChecked();
    return settings;
}

}  // namespace snapwick
