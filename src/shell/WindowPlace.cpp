#include "shell/WindowPlace.h"

#include <algorithm>

namespace snapwick {

namespace {

// The start of a span of `length` at `start` moved into [areaStart, areaStart + areaLength).
int IntoSpan(int start, int length, int areaStart, int areaLength) {
    const int lastStart = areaStart + areaLength - length;
    return std::max(areaStart, std::min(start, lastStart));
}

}  // namespace

QPoint PlaceOnScreen(const QRect& frame, const QRect& available) {
    return {IntoSpan(frame.x(), frame.width(), available.x(), available.width()),
            IntoSpan(frame.y(), frame.height(), available.y(), available.height())};
}

}  // namespace snapwick
