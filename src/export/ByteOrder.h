#pragma once

#include <cstdint>

namespace snapwick {

// Multi-byte fields of file headers: BMP is little-endian, PNG big-endian.
inline void PutLittle16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutLittle32(std::uint8_t* at, std::uint32_t value) {
    PutLittle16(at, value);
    PutLittle16(at + 2, value >> 16);
}

inline void PutBig32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

}  // namespace snapwick
