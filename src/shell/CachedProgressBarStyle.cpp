#include "shell/CachedProgressBarStyle.h"

#include <QPainter>
#include <algorithm>

namespace snapwick {

namespace {

bool drawsAsIs(const QPainter& painter) {
    return painter.transform().type() <= QTransform::TxTranslate &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

}  // namespace

CachedProgressBarStyle::LookKey::LookKey(const QStyleOptionProgressBar& bar, qreal ratio)
    : size(bar.rect.size()),
      pixelRatio(ratio),
      state(static_cast<int>(bar.state)),
      direction(static_cast<int>(bar.direction)),
      palette(bar.palette.cacheKey()),
      minimum(bar.minimum),
      maximum(bar.maximum),
      progress(bar.progress),
      invertedAppearance(bar.invertedAppearance),
      bottomToTop(bar.bottomToTop) {}

void CachedProgressBarStyle::drawControl(ControlElement element, const QStyleOption* option,
                                         QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
    if (element != CE_ProgressBar || bar == nullptr || bar->minimum == bar->maximum || bar->textVisible ||
        bar->rect.isEmpty() || !drawsAsIs(*painter)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    painter->drawPixmap(bar->rect.topLeft(), look(*bar, painter->device()->devicePixelRatio(), widget));
}

const QPixmap& CachedProgressBarStyle::look(const QStyleOptionProgressBar& bar, qreal pixelRatio,
                                            const QWidget* widget) const {
    const LookKey key(bar, pixelRatio);
    const auto known =
        std::find_if(looks_.begin(), looks_.end(), [&](const Look& look) { return look.key == key; });
    if (known != looks_.end()) {
        looks_.splice(looks_.begin(), looks_, known);
        return looks_.front().picture;
    }
    QPixmap picture(bar.rect.size() * pixelRatio);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    QStyleOptionProgressBar atOrigin = bar;
    atOrigin.rect.moveTopLeft(QPoint(0, 0));
    QPainter painter(&picture);
    QProxyStyle::drawControl(CE_ProgressBar, &atOrigin, &painter, widget);
    painter.end();
    looks_.push_front(Look{key, picture});
    if (looks_.size() > kLooksKept) {
        looks_.pop_back();
    }
    return looks_.front().picture;
}

}  // namespace snapwick
