#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct liq_attr;

namespace snapwick {

// A colour as 0xRRGGBB.
using PackedRgb = std::uint32_t;

// A rectangle of packed pixels inside a larger picture: its top-left pixel and the distance between rows.
struct PixelRect {
    const PackedRgb* first = nullptr;
    std::size_t stride = 0;  // pixels from one row to the next
    int width = 0;
    int height = 0;
};

// The colours of a GIF colour table, at most 256, each found again by its colour through a small hash table.
class GifPalette {
  public:
    static constexpr int kMaxColours = 256;

    GifPalette() { clear(); }

    int size() const { return size_; }
    PackedRgb colour(int index) const { return colours_[static_cast<std::size_t>(index)]; }
    void clear();
    // The index of the colour; -1 when the table lacks it.
    int find(PackedRgb colour) const;
    // The index of the colour, added when it is new and there is room; -1 when the table is full without it.
    int findOrAdd(PackedRgb colour);

  private:
    static constexpr std::size_t kSlots = 1024;          // a quarter full at most: short probes
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;  // no packed colour has the top byte set

    static std::size_t slotOf(PackedRgb colour) { return (colour * 0x9E3779B1u) >> 22; }

    std::array<PackedRgb, kMaxColours> colours_{};
    int size_ = 0;
    std::array<std::uint32_t, kSlots> keys_{};
    std::array<std::uint8_t, kSlots> values_{};
};

// Puts the index of each pixel's colour in the palette at indices, row after row (width × height of them).
// With mayAdd, colours the palette lacks are added while there is room. False, with the indices unfinished,
// when a colour is missing and cannot be added.
bool MapExactly(const PixelRect& pixels, GifPalette& palette, bool mayAdd, std::uint8_t* indices);

// Chooses up to 256 colours for pictures with more, with libimagequant, and maps the pixels to them.
class ColourQuantiser {
  public:
    ColourQuantiser();
    ~ColourQuantiser();
    ColourQuantiser(const ColourQuantiser&) = delete;
    ColourQuantiser& operator=(const ColourQuantiser&) = delete;

    // Makes palette the chosen colours and puts the index of each pixel's colour at indices, row after row.
    // SnapwickError when the library fails.
    void quantise(const PixelRect& pixels, GifPalette& palette, std::uint8_t* indices);

  private:
    struct FreeAttr {
        void operator()(liq_attr* attr) const;
    };
    std::unique_ptr<liq_attr, FreeAttr> attr_;
    std::vector<std::uint8_t> rgba_;  // the pixels as the library reads them
};

}  // namespace snapwick
