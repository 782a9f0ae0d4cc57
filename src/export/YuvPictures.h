#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/Bitmap.h"

namespace snapwick {

// Video pictures as Y'CbCr: the BT.601 matrix in limited range (Y' 16 to 235, Cb and Cr 16 to 240), which
// players assume for video of phone sizes when nothing says otherwise, and which the video writers also
// state in their files.
struct Ycbcr {
    std::uint8_t y, cb, cr;
    friend bool operator==(const Ycbcr&, const Ycbcr&) = default;
};

// Rounded to the nearest value. The 16-bit fixed-point coefficients keep every result within 0.01 of the
// exact formula's before rounding, and those of each chroma row sum to 0, so grey stays exactly 128.
constexpr Ycbcr RgbToYcbcr(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    constexpr int kHalf = 1 << 15;
    const int y = (16829 * red + 33039 * green + 6416 * blue + kHalf) >> 16;
    const int cb = (-9714 * red - 19070 * green + 28784 * blue + kHalf) >> 16;
    const int cr = (28784 * red - 24103 * green - 4681 * blue + kHalf) >> 16;
    return {static_cast<std::uint8_t>(16 + y), static_cast<std::uint8_t>(128 + cb),
            static_cast<std::uint8_t>(128 + cr)};
}

enum class YuvPlane { Y, Cb, Cr };

// Where a plane of a video picture goes: width × height samples, rows stride bytes apart.
struct PlaneTarget {
    std::uint8_t* data;
    std::ptrdiff_t stride;
    int width;
    int height;
};

// A picture at its own size with a Y', a Cb and a Cr sample for every pixel (4:4:4), from which the
// writers build their enlarged planes. The planes are kept from one picture to the next.
class YcbcrPicture {
  public:
    void assign(const Bitmap& picture);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::uint8_t* row(YuvPlane plane, int y) const {
        return planes_[static_cast<int>(plane)].data() + static_cast<std::size_t>(y) * width_;
    }

    // The plane with every sample made a factor × factor block, into a target at least that large: one
    // larger gets the last column and row repeated into the rest.
    void enlarge(YuvPlane plane, int factor, PlaneTarget target) const;
    // The plane enlarged by factor (its last column and row repeated as far as needed), then halved each way
    // into a target of half the enlarged size, rounded up:
    // every target sample is the rounded mean of a 2 × 2 square. At even factors each square lies inside
    // one pixel's block, so every pixel keeps its own sample exactly; at odd ones the squares on block
    // edges mix the pixels they cover.
    void enlargeAndHalve(YuvPlane plane, int factor, PlaneTarget target) const;

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> planes_[3];
    std::vector<std::uint8_t> rgb_;  // a row being converted
};

}  // namespace snapwick
