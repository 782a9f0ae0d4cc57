#include "shell/MessageBoxes.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace snapwick {

namespace {

// The font of title bars. Where the platform names none, Qt hands out the general font; window managers
// draw their titles in bold.
QFont titleBarFont() {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    if (font == QApplication::font()) {
        font.setBold(true);
    }
    return font;
}

// The widest Qt lets a message box grow on a screen of the given width.
int widestBox(int screenWidth) {
    constexpr int kSmallScreen = 1024;
    return screenWidth <= kSmallScreen ? screenWidth : std::min(screenWidth - 480, 1000);
}

// A box as the system's message box sizes it: as wide as its widest line, so that each line of the text
// stays one line, and wide enough for the title bar to show the whole caption.
class OwnerlessMessageBox : public QMessageBox {
  public:
    OwnerlessMessageBox(Icon icon, const QString& caption, const QString& text)
        : QMessageBox(icon, caption, text, QMessageBox::Ok) {
        setWindowModality(Qt::NonModal);
    }

  protected:
    // Qt sizes the box as it shows it, to the least width its layout allows, and places it for that size.
    // Widening the layout first makes that width the box's own; sizing the box again afterwards would
    // race the window manager for its place.
    void showEvent(QShowEvent* event) override {
        reserveWidth();
        QMessageBox::showEvent(event);
    }

  private:
    // Room in the title bar for the caption: the caption in the title bar's font, plus a square of the
    // title bar's height for each of the minimise, maximise and close buttons on either side of it, since
    // window managers that centre the caption keep as much room on the side of the window icon.
    int captionWidth() const {
        constexpr int kTitleBarSquares = 2 * 3;
        return QFontMetrics(titleBarFont()).horizontalAdvance(windowTitle()) +
               kTitleBarSquares * style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    }

    void reserveWidth() {
        auto* grid = qobject_cast<QGridLayout*>(layout());
        auto* text = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        const int widest = widestBox(screen()->availableGeometry().width());
        // Qt wraps lines at half the screen's width: the text's label keeps its widest line whole instead,
        // as long as the box stays within Qt's bounds.
        const int widestLine = text->fontMetrics().size(0, text->text()).width();
        text->setMinimumWidth(widestLine);
        grid->activate();
        const int besideText = grid->totalMinimumSize().width() - widestLine;
        text->setMinimumWidth(std::min(widestLine, widest - besideText));
        // An empty row as wide as the title bar needs the box to be.
        const QMargins margins = grid->contentsMargins();
        grid->addItem(new QSpacerItem(std::min(captionWidth(), widest) - margins.left() - margins.right(), 0,
                                      QSizePolicy::Fixed, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
};

}  // namespace

void CloseOwnerlessMessages() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = dynamic_cast<OwnerlessMessageBox*>(window); box && box->isVisible()) {
            box->close();
        }
    }
}

void ShowOwnerlessMessage(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    OwnerlessMessageBox box(icon, caption, text);
    QEventLoop loop;
    QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec();
}

}  // namespace snapwick
