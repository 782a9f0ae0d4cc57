#pragma once

#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOptionProgressBar>
#include <list>

namespace snapwick {

// A style that draws each look of a progress bar once and shows it again from a picture. A live view moves
// the bar through the same few positions every frame, and the platform's style drew each of them afresh:
// Qt's painter hands the antialiased shapes of a bar to a pool of threads, about 0.2 ms a position, which
// the phone's link waited out between two chunks. The pictures are the base style's own drawing; a busy bar,
// which moves by itself, one that shows a text in the painter's font, and a painter that scales or blends
// otherwise are drawn directly.
class CachedProgressBarStyle : public QProxyStyle {
  public:
    // How many looks are kept, the least recently shown dropped first: more than a live view's positions.
    static constexpr std::size_t kLooksKept = 32;

    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

  private:
    // Everything of a bar's option that its drawing depends on, and the pixel ratio it is drawn at.
    struct LookKey {
        explicit LookKey(const QStyleOptionProgressBar& bar, qreal ratio);
        bool operator==(const LookKey&) const = default;

        QSize size;
        qreal pixelRatio;
        int state;
        int direction;
        qint64 palette;
        int minimum;
        int maximum;
        int progress;
        bool invertedAppearance;
        bool bottomToTop;
    };
    struct Look {
        LookKey key;
        QPixmap picture;
    };

    const QPixmap& look(const QStyleOptionProgressBar& bar, qreal pixelRatio, const QWidget* widget) const;

    mutable std::list<Look> looks_;  // the most recently shown first
};

}  // namespace snapwick
