#include "shell/Look.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QStyleOptionGroupBox>

namespace snapwick {

// Only the regular face: the bold one of this Tahoma (Wine's) has its bold shapes only as bitmaps of 9 to 16
// pixels; its outlines are the regular face's, set on the bold face's wider advances, so that drawn from
// outlines, as the font engine does here at every size, its letters look regular with gaps after them
// ("https:/ /example.org/ snapwick"). Without a bold face, bold text is the regular outlines made bolder
// by the font engine, on their own advances.
void LoadTahoma() {
    QFontDatabase::addApplicationFont(QStringLiteral(SNAPWICK_TAHOMA_DIR "/tahoma.ttf"));
}

QFont Tahoma(int pixelSize, bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
#ifdef _WIN32
    // Drawn without antialiasing, as Wine does by default, the system's Tahoma under Wine comes from its
    // bitmaps of 8 to 16 pixels, whose letters stand taller than the outlines' measures by which the
    // glyphs are cut out: at 1.5x, 11-pixel text (16 pixels) read "Helo" and "Dumo". Antialiased text is
    // drawn from the outlines, whole; Windows' own Tahoma looks the same either way.
    font.setStyleStrategy(QFont::PreferAntialias);
#endif
    return font;
}

// Popup menus, message boxes and tooltips are windows of their own, which take the system's fonts and not
// the main window's: under Wine those come from the same too tall bitmaps, and at 1.5x a menu read "Dumo",
// "Connect Io" and "=5".
void SmoothSystemFonts() {
#ifdef _WIN32
    QFont everywhere = QApplication::font();
    everywhere.setStyleStrategy(QFont::PreferAntialias);
    QApplication::setFont(everywhere);
    for (const char* className : {"QMenu", "QMessageBox", "QTipLabel"}) {
        QFont font = QApplication::font(className);
        font.setStyleStrategy(QFont::PreferAntialias);
        QApplication::setFont(font, className);
    }
#endif
}

QIcon ProgramIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/snapwick/snapwick-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/snapwick/snapwick-32.png"), QSize(32, 32));
    return icon;
}

namespace {

// The caption starts this far in from the box's left edge; the line leaves this gap either side of it.
constexpr int kCaptionLeft = 8;
constexpr int kCaptionGap = 2;
// An etched line is a dark and a light line side by side.
constexpr int kEtchedWidth = 2;
constexpr auto kCaptionAlignment = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;

}  // namespace

QRect WindowsGroupBoxStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                           SubControl part, const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || box == nullptr) {
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
    const QRect whole = box->rect;
    const int captionHeight = box->fontMetrics.height();
    switch (part) {
        case SC_GroupBoxFrame:
            return whole.adjusted(0, captionHeight / 2, 0, 0);
        case SC_GroupBoxLabel:
            if (box->text.isEmpty()) {
                return {};
            }
            return itemTextRect(box->fontMetrics,
                                QRect(whole.left() + kCaptionLeft, whole.top(), whole.width(), captionHeight),
                                kCaptionAlignment, box->state & State_Enabled, box->text);
        case SC_GroupBoxContents:
            return whole.adjusted(kEtchedWidth, captionHeight, -kEtchedWidth, -kEtchedWidth);
        default:
            return QProxyStyle::subControlRect(control, option, part, widget);
    }
}

void WindowsGroupBoxStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                              QPainter* painter, const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || box == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect frame = subControlRect(control, box, SC_GroupBoxFrame, widget);
    const QRect caption = subControlRect(control, box, SC_GroupBoxLabel, widget);
    painter->save();
    if (!caption.isEmpty()) {
        painter->setClipRegion(
            QRegion(box->rect).subtracted(caption.adjusted(-kCaptionGap, 0, kCaptionGap, 0)));
    }
    // Sunken outside, raised inside: dark above and left of light, light below and right of dark.
    qDrawShadeRect(painter, frame, box->palette, true, 1, 0);
    painter->restore();
    drawItemText(painter, caption, kCaptionAlignment, box->palette, box->state & State_Enabled, box->text,
                 QPalette::WindowText);
}

}  // namespace snapwick
