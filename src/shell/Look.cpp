#include "shell/Look.h"

#include <QFontDatabase>

namespace snapwick {

void LoadTahoma() {
    for (const char* face : {"tahoma.ttf", "tahomabd.ttf"}) {
        QFontDatabase::addApplicationFont(QStringLiteral(SNAPWICK_TAHOMA_DIR "/") + QLatin1String(face));
    }
}

QFont Tahoma(int pixelSize, bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QIcon ProgramIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/snapwick/snapwick-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/snapwick/snapwick-32.png"), QSize(32, 32));
    return icon;
}

}  // namespace snapwick
