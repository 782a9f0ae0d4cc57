#include "capture/Frames.h"

namespace snapwick {

std::optional<DisplayGeometry> ReadGeometryReply(std::span<const std::uint8_t> reply) {
    if (reply.size() < kGeometryReplyMinSize) {
        return std::nullopt;
    }
    DisplayGeometry geometry;
    geometry.width = static_cast<std::uint16_t>(reply[10] << 8 | reply[11]);
    geometry.height = static_cast<std::uint16_t>(reply[12] << 8 | reply[13]);
    geometry.formatCode = reply[14];
    return geometry;
}

std::optional<int> BytesPerPixel(std::uint8_t formatCode) {
    switch (formatCode) {
        case kFormatRgb32:
            return 4;
        case kFormatRgb565:
            return 2;
        default:
            return std::nullopt;
    }
}

std::span<const std::uint8_t> ChunkPixels(std::span<const std::uint8_t> chunk) {
    return chunk.size() <= kChunkHeadSize ? std::span<const std::uint8_t>{} : chunk.subspan(kChunkHeadSize);
}

}  // namespace snapwick
