// What the recording tests share: an animation file in memory, and the picture a decoder must show.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "capture/Bitmap.h"
#include "common/Errors.h"
#include "export/AnimationEncoder.h"

namespace snapwick::testing {

// An animation written into memory, as a file of at most `room` bytes would hold it.
struct MemoryAnimation {
    std::vector<std::uint8_t> bytes;
    std::size_t room = SIZE_MAX;
    AnimationFile file() {
        return {[this](std::uint64_t offset, std::span<const std::uint8_t> piece) {
                    ASSERT_LE(offset, bytes.size()) << "a write that leaves a gap";
                    // What fits goes in, as into a file on a disk that fills up.
                    const std::size_t end = std::min<std::size_t>(offset + piece.size(), room);
                    bytes.resize(std::max<std::size_t>(bytes.size(), end));
                    std::copy(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(end - offset),
                              bytes.begin() + static_cast<std::ptrdiff_t>(offset));
                    if (end < offset + piece.size()) {
                        throw WriteError("disk full");
                    }
                },
                [this](std::uint64_t size) { bytes.resize(std::min<std::size_t>(bytes.size(), size)); }};
    }
};

// The picture enlarged by scale as red, green and blue bytes: what a decoder must show.
inline std::vector<std::uint8_t> expectedRgb(const Bitmap& picture, int scale) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < picture.height() * scale; ++y) {
        for (int x = 0; x < picture.width() * scale; ++x) {
            const Bitmap::Rgb c = picture.pixel(x / scale, y / scale);
            rgb.insert(rgb.end(), {c.red, c.green, c.blue});
        }
    }
    return rgb;
}

}  // namespace snapwick::testing
