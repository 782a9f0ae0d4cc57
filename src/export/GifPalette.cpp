#include "export/GifPalette.h"

#include <libimagequant.h>

#include <string>

#include "common/Errors.h"

namespace snapwick {

namespace {

// libimagequant's speed runs from 1 (slowest, best) to 10. At 8 a phone screen of 240 x 320 with thousands
// of colours is quantised in about 10 ms on one core, inside the time a recording has for a frame, and its
// palettes come as close to the picture as the slower settings' for screens of flat areas, text and
// gradients.
constexpr int kQuantiserSpeed = 8;
// No dithering: it would hide the bands of a gradient, but its noise changes wherever the picture does, which
// makes the changed rectangles of later frames flicker, and compresses badly (a gradient's frame takes 2.6
// times the bytes at half strength) and costs half as much time again.
constexpr float kDithering = 0.0f;

void check(liq_error error, const char* step) {
    if (error != LIQ_OK) {
        throw SnapwickError(
            std::string("Cannot choose the colours of a GIF frame: libimagequant failed to ") + step +
            " (error " + std::to_string(static_cast<int>(error)) + ")");
    }
}

}  // namespace

void GifPalette::clear() {
    size_ = 0;
    keys_.fill(kEmpty);
}

int GifPalette::find(PackedRgb colour) const {
    for (std::size_t slot = slotOf(colour);; slot = (slot + 1) % kSlots) {
        if (keys_[slot] == colour) {
            return values_[slot];
        }
        if (keys_[slot] == kEmpty) {
            return -1;
        }
    }
}

int GifPalette::findOrAdd(PackedRgb colour) {
    std::size_t slot = slotOf(colour);
    for (; keys_[slot] != kEmpty; slot = (slot + 1) % kSlots) {
        if (keys_[slot] == colour) {
            return values_[slot];
        }
    }
    if (size_ == kMaxColours) {
        return -1;
    }
    keys_[slot] = colour;
    values_[slot] = static_cast<std::uint8_t>(size_);
    colours_[static_cast<std::size_t>(size_)] = colour;
    return size_++;
}

bool MapExactly(const PixelRect& pixels, GifPalette& palette, bool mayAdd, std::uint8_t* indices) {
    // Screens are runs of one colour: the colour before is looked up once for its whole run.
    PackedRgb last = 0xFFFFFFFF;
    int lastIndex = -1;
    for (int y = 0; y < pixels.height; ++y) {
        const PackedRgb* row = pixels.first + static_cast<std::size_t>(y) * pixels.stride;
        for (int x = 0; x < pixels.width; ++x) {
            if (row[x] != last) {
                last = row[x];
                lastIndex = mayAdd ? palette.findOrAdd(last) : palette.find(last);
                if (lastIndex < 0) {
                    return false;
                }
            }
            *indices++ = static_cast<std::uint8_t>(lastIndex);
        }
    }
    return true;
}

void ColourQuantiser::FreeAttr::operator()(liq_attr* attr) const {
    liq_attr_destroy(attr);
}

ColourQuantiser::ColourQuantiser() : attr_(liq_attr_create()) {
    if (!attr_) {
        throw SnapwickError("Cannot choose the colours of GIF frames: libimagequant could not start");
    }
    check(liq_set_speed(attr_.get(), kQuantiserSpeed), "take its speed");
}

ColourQuantiser::~ColourQuantiser() = default;

void ColourQuantiser::quantise(const PixelRect& pixels, GifPalette& palette, std::uint8_t* indices) {
    const std::size_t count =
        static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height);
    rgba_.resize(count * 4);
    std::uint8_t* out = rgba_.data();
    for (int y = 0; y < pixels.height; ++y) {
        const PackedRgb* row = pixels.first + static_cast<std::size_t>(y) * pixels.stride;
        for (int x = 0; x < pixels.width; ++x, out += 4) {
            out[0] = static_cast<std::uint8_t>(row[x] >> 16);
            out[1] = static_cast<std::uint8_t>(row[x] >> 8);
            out[2] = static_cast<std::uint8_t>(row[x]);
            out[3] = 255;
        }
    }
    const std::unique_ptr<liq_image, void (*)(liq_image*)> image(
        liq_image_create_rgba(attr_.get(), rgba_.data(), pixels.width, pixels.height, 0.0),
        liq_image_destroy);
    if (!image) {
        throw SnapwickError("Cannot choose the colours of a GIF frame: libimagequant refused its " +
                            std::to_string(pixels.width) + " x " + std::to_string(pixels.height) + " pixels");
    }
    liq_result* made = nullptr;
    check(liq_image_quantize(image.get(), attr_.get(), &made), "choose the colours");
    const std::unique_ptr<liq_result, void (*)(liq_result*)> result(made, liq_result_destroy);
    check(liq_set_dithering_level(result.get(), kDithering), "take the dithering level");
    check(liq_write_remapped_image(result.get(), image.get(), indices, count), "map the pixels");
    // The palette as it stands after mapping, which refines it.
    const liq_palette* chosen = liq_get_palette(result.get());
    palette.clear();
    // Two entries of one colour become one entry, and the pixels of the second are moved to the first.
    std::array<std::uint8_t, GifPalette::kMaxColours> moved{};
    bool anyMoved = false;
    for (unsigned i = 0; i < chosen->count; ++i) {
        const liq_color& c = chosen->entries[i];
        moved[i] = static_cast<std::uint8_t>(
            palette.findOrAdd(static_cast<PackedRgb>(c.r) << 16 | static_cast<PackedRgb>(c.g) << 8 | c.b));
        anyMoved = anyMoved || moved[i] != i;
    }
    if (anyMoved) {
        for (std::size_t i = 0; i < count; ++i) {
            indices[i] = moved[indices[i]];
        }
    }
}

}  // namespace snapwick
