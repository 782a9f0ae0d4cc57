#include "shell/ClientLayout.h"

#include <algorithm>

namespace snapwick {

namespace {

// The frames sit this far in from the inside's left edge.
constexpr int kFrameLeft = 5;
// The picture's frame around the image area: this much wider, and this much higher with its caption.
constexpr int kPictureFrameExtraWidth = 10;
constexpr int kPictureFrameExtraHeight = 20;
// The image area's top in its frame, below the caption.
constexpr int kImageAreaTop = 15;
// The picture's frame starts one pixel above the inside, so that its caption's line meets the menu bar.
constexpr int kPictureFrameTop = -1;
constexpr QSize kControlGroup{250, 73};
// Below the image area: the command frame, the progress bar and the bottom of the inside.
constexpr int kControlGroupBelowArea = 24;
constexpr int kProgressBarBelowArea = 107;
constexpr int kProgressBarHeight = 22;
constexpr int kClientBelowArea = 129;
// The inside is this much wider than the picture's frame.
constexpr int kClientExtraWidth = 9;

}  // namespace

ClientLayout LayOutClient(QSize imageArea) {
    const int frameWidth = std::max(kControlGroup.width(), imageArea.width() + kPictureFrameExtraWidth);
    const int clientWidth = frameWidth + kClientExtraWidth;
    const int areaLeft = (frameWidth - imageArea.width()) / 2;
    ClientLayout layout;
    layout.client = QSize(clientWidth, imageArea.height() + kClientBelowArea);
    layout.pictureGroup =
        QRect(kFrameLeft, kPictureFrameTop, frameWidth, imageArea.height() + kPictureFrameExtraHeight);
    layout.pictureView = QRect(QPoint(areaLeft, kImageAreaTop), imageArea);
    layout.controlGroup =
        QRect(QPoint(kFrameLeft, imageArea.height() + kControlGroupBelowArea), kControlGroup);
    layout.progressBar =
        QRect(0, imageArea.height() + kProgressBarBelowArea, clientWidth, kProgressBarHeight);
    return layout;
}

}  // namespace snapwick
