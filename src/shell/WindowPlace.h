#pragma once

#include <QPoint>
#include <QRect>

namespace snapwick {

// Where a window whose frame is `frame` goes so that it is on the screen's `available` area: where it is,
// wherever it fits; otherwise moved just enough, along each direction on its own, to be inside. A frame
// larger than the area in a direction starts at the area's edge there, so that its title bar and the top
// left of its inside stay reachable.
QPoint PlaceOnScreen(const QRect& frame, const QRect& available);

}  // namespace snapwick
