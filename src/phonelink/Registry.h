#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace snapwick {

// Value types and access rights, with the values the Windows registry gives them.
namespace reg {
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;

inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_NOTIFY = 0x0010;
inline constexpr std::uint32_t READ_CONTROL = 0x00020000;
inline constexpr std::uint32_t KEY_READ =
    READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;

// The access a read-only open asks for, one level after the other, until one is granted.
inline constexpr std::array<std::uint32_t, 3> kReadAccessLevels = {
    KEY_READ,
    READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS,
    KEY_QUERY_VALUE,
};
}  // namespace reg

// An opened key. kLocalMachine stands for HKEY_LOCAL_MACHINE, the root every lookup starts from.
using RegistryKey = std::uint64_t;
inline constexpr RegistryKey kLocalMachine = 0;

// The read-only registry operations the device enumeration needs, shaped after the Win32 calls so that the
// Windows layer is a thin wrapper. Implementations: the Win32 registry, an in-memory registry (tests and the
// virtual phone), the USB bus presented as the driver's registry layout on Linux, and an overlay of two.
class RegistryApi {
  public:
    struct ValueInfo {
        std::uint32_t type = reg::REG_NONE;
        std::uint32_t size = 0;
    };

    virtual ~RegistryApi() = default;

    // RegOpenKeyExA: the key's subKey path (backslash-separated) below parent, with the access asked for;
    // nullopt when the key is missing or the access is refused.
    virtual std::optional<RegistryKey> openKey(RegistryKey parent, const std::string& subKey,
                                               std::uint32_t access) = 0;
    virtual void closeKey(RegistryKey key) = 0;
    // RegQueryInfoKeyA + RegEnumKeyExA: the direct subkeys in the registry's order; nullopt when the key
    // information cannot be queried.
    virtual std::optional<std::vector<std::string>> subKeyNames(RegistryKey key) = 0;
    // RegQueryValueExA without a buffer: the value's type and data size; nullopt when there is no such value.
    virtual std::optional<ValueInfo> queryValueInfo(RegistryKey key, const std::string& name) = 0;
    // RegQueryValueExA with a buffer of `size` bytes: the type and the bytes stored; nullopt on failure.
    virtual std::optional<std::vector<std::uint8_t>> queryValueData(RegistryKey key, const std::string& name,
                                                                    std::uint32_t size,
                                                                    std::uint32_t& type) = 0;
};

}  // namespace snapwick
