#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace snapwick::fuzz {

// A fuzzer's input read from the front: fixed fields first, then whatever the target makes of the rest.
// Reads past the end give zeros and empty pieces, so every input, however short, is a whole test case.
class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

    bool empty() const { return bytes_.empty(); }
    std::size_t remaining() const { return bytes_.size(); }

    std::uint8_t byte() {
        if (bytes_.empty()) {
            return 0;
        }
        const std::uint8_t value = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return value;
    }

    std::uint16_t big16() {
        const unsigned high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }

    // Up to count bytes: fewer when the input ends first.
    std::span<const std::uint8_t> bytes(std::size_t count) {
        const std::span<const std::uint8_t> piece = bytes_.first(std::min(count, bytes_.size()));
        bytes_ = bytes_.subspan(piece.size());
        return piece;
    }

    // A text of a length byte's worth of characters.
    std::string text() {
        const std::span<const std::uint8_t> chars = bytes(byte());
        return std::string(chars.begin(), chars.end());
    }

    std::span<const std::uint8_t> rest() { return bytes(bytes_.size()); }

  private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace snapwick::fuzz
