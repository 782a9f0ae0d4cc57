#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "capture/Bitmap.h"

namespace snapwick {

// "W x H", as the words about pictures give sizes.
inline std::string PictureSizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Why a frame cannot join a recording, in the words every recording writer uses: it has no pixels, or not
// the size of the recording's frames (width × height; any size while it has none).
inline std::optional<std::string> RecordingFrameRefusal(const Bitmap& frame, bool hasFrames, int width,
                                                        int height) {
    if (frame.empty()) {
        return "A picture of " + PictureSizeText(frame.width(), frame.height()) +
               " pixels cannot be recorded";
    }
    if (hasFrames && (frame.width() != width || frame.height() != height)) {
        return "The display changed from " + PictureSizeText(width, height) + " to " +
               PictureSizeText(frame.width(), frame.height()) + " pixels during the recording";
    }
    return std::nullopt;
}

}  // namespace snapwick
