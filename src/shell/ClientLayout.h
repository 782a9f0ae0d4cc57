#pragma once

#include <QRect>
#include <QSize>

namespace snapwick {

// The places of the main window's controls in its inside, for an image area of a given size. The image
// area of 240 x 320 gives the window's own layout: inside 259 x 449, the picture's frame above the command
// frame, the progress bar across the bottom. A larger area grows the picture's frame and pushes what is
// below it down; the inside is never narrower than the command frame needs, and a narrow area is centred
// in its frame.
struct ClientLayout {
    QSize client;
    QRect pictureGroup;
    QRect pictureView;
    QRect controlGroup;
    QRect progressBar;
    friend bool operator==(const ClientLayout&, const ClientLayout&) = default;
};

inline constexpr QSize kImageArea{240, 320};

ClientLayout LayOutClient(QSize imageArea);

}  // namespace snapwick
