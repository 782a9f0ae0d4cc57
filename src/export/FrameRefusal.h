#pragma once

#include <optional>
#include <string>

#include "capture/Bitmap.h"

namespace snapwick {

// Why a frame cannot join a recording, in the words every recording writer uses: it has no pixels, or not
// the size of the recording's frames (width × height; any size while it has none).
inline std::optional<std::string> RecordingFrameRefusal(const Bitmap& frame, bool hasFrames, int width,
                                                        int height) {
    const auto sizeText = [](int w, int h) { return std::to_string(w) + " x " + std::to_string(h); };
    if (frame.empty()) {
        return "A picture of " + sizeText(frame.width(), frame.height()) + " pixels cannot be recorded";
    }
    if (hasFrames && (frame.width() != width || frame.height() != height)) {
        return "The display changed from " + sizeText(width, height) + " to " +
               sizeText(frame.width(), frame.height()) + " pixels during the recording";
    }
    return std::nullopt;
}

}  // namespace snapwick
