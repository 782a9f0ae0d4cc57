#include "export/YuvPictures.h"

#include <algorithm>
#include <cstring>

#include "export/RgbRows.h"

namespace snapwick {

namespace {

// For every target position, the source sample it comes from: position / factor, the last one for
// positions past the enlarged plane.
std::vector<int> sourceIndices(int count, int factor, int sourceCount) {
    std::vector<int> indices(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        indices[static_cast<std::size_t>(i)] = std::min(i / factor, sourceCount - 1);
    }
    return indices;
}

}  // namespace

void YcbcrPicture::assign(const Bitmap& picture) {
    width_ = picture.width();
    height_ = picture.height();
    const std::size_t samples = static_cast<std::size_t>(width_) * height_;
    for (std::vector<std::uint8_t>& plane : planes_) {
        plane.resize(samples);
    }
    rgb_.resize(static_cast<std::size_t>(width_) * 3);
    for (int y = 0; y < height_; ++y) {
        ReadRgbRow(picture, y, rgb_.data());
        const std::size_t start = static_cast<std::size_t>(y) * width_;
        std::uint8_t* luma = planes_[0].data() + start;
        std::uint8_t* blue = planes_[1].data() + start;
        std::uint8_t* red = planes_[2].data() + start;
        for (int x = 0; x < width_; ++x) {
            const Ycbcr sample = RgbToYcbcr(rgb_[3 * x], rgb_[3 * x + 1], rgb_[3 * x + 2]);
            luma[x] = sample.y;
            blue[x] = sample.cb;
            red[x] = sample.cr;
        }
    }
}

void YcbcrPicture::enlarge(YuvPlane plane, int factor, PlaneTarget target) const {
    const int enlargedWidth = width_ * factor;
    int y = 0;
    for (int source = 0; source < height_; ++source) {
        // The first row of a block is built, the others are copies of it.
        std::uint8_t* first = target.data + y * target.stride;
        const std::uint8_t* in = row(plane, source);
        std::uint8_t* out = first;
        for (int x = 0; x < width_; ++x) {
            const std::uint8_t value = in[x];
            for (int k = 0; k < factor; ++k) {
                *out++ = value;
            }
        }
        std::memset(first + enlargedWidth, in[width_ - 1],
                    static_cast<std::size_t>(target.width - enlargedWidth));
        ++y;
        const int blockEnd = source == height_ - 1 ? target.height : std::min(target.height, y - 1 + factor);
        for (; y < blockEnd; ++y) {
            std::memcpy(target.data + y * target.stride, first, static_cast<std::size_t>(target.width));
        }
    }
}

void YcbcrPicture::enlargeAndHalve(YuvPlane plane, int factor, PlaneTarget target) const {
    const std::vector<int> columns = sourceIndices(target.width * 2, factor, width_);
    const std::vector<int> rows = sourceIndices(target.height * 2, factor, height_);
    for (int y = 0; y < target.height; ++y) {
        const auto pair = 2 * static_cast<std::size_t>(y);
        const std::uint8_t* upper = row(plane, rows[pair]);
        const std::uint8_t* lower = row(plane, rows[pair + 1]);
        std::uint8_t* out = target.data + y * target.stride;
        for (int x = 0; x < target.width; ++x) {
            const auto at = 2 * static_cast<std::size_t>(x);
            const int left = columns[at];
            const int right = columns[at + 1];
            out[x] =
                static_cast<std::uint8_t>((upper[left] + upper[right] + lower[left] + lower[right] + 2) >> 2);
        }
    }
}

}  // namespace snapwick
