#include "phonelink/win32/Win32Registry.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "phonelink/win32/WinApi.h"

namespace snapwick {

namespace {

static_assert(sizeof(HKEY) <= sizeof(RegistryKey), "an opened HKEY must fit in a RegistryKey");

// Key names are at most 255 characters long.
constexpr std::size_t kMaxKeyNameSize = 256;

HKEY toHkey(RegistryKey key) {
    return key == kLocalMachine ? HKEY_LOCAL_MACHINE
                                : reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(key));
}

RegistryKey fromHkey(HKEY key) {
    return reinterpret_cast<std::uintptr_t>(key);
}

}  // namespace

std::optional<RegistryKey> Win32Registry::openKey(RegistryKey parent, const std::string& subKey,
                                                  std::uint32_t access) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(toHkey(parent), subKey.c_str(), 0, access, &opened) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return fromHkey(opened);
}

void Win32Registry::closeKey(RegistryKey key) {
    // The root is predefined, not opened by us, and stays usable for the next walk.
    if (key != kLocalMachine) {
        RegCloseKey(toHkey(key));
    }
}

std::optional<std::vector<std::string>> Win32Registry::subKeyNames(RegistryKey key) {
    const HKEY hkey = toHkey(key);
    DWORD count = 0;
    if (RegQueryInfoKeyA(hkey, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    names.reserve(count);
    std::array<char, kMaxKeyNameSize> name{};
    for (DWORD index = 0; index < count; ++index) {
        auto length = static_cast<DWORD>(name.size());
        const LSTATUS status =
            RegEnumKeyExA(hkey, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;  // subkeys deleted since they were counted
        }
        if (status != ERROR_SUCCESS) {
            return std::nullopt;
        }
        names.emplace_back(name.data(), length);
    }
    return names;
}

std::optional<RegistryApi::ValueInfo> Win32Registry::queryValueInfo(RegistryKey key,
                                                                    const std::string& name) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExA(toHkey(key), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return ValueInfo{type, size};
}

std::optional<std::vector<std::uint8_t>> Win32Registry::queryValueData(RegistryKey key,
                                                                       const std::string& name,
                                                                       std::uint32_t size,
                                                                       std::uint32_t& type) {
    std::vector<std::uint8_t> data(size);
    DWORD storedType = REG_NONE;
    DWORD length = size;
    if (RegQueryValueExA(toHkey(key), name.c_str(), nullptr, &storedType, data.data(), &length) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Only the bytes the call delivered count: a string stored without a NUL gets none added here.
    data.resize(std::min<std::size_t>(length, data.size()));
    type = storedType;
    return data;
}

}  // namespace snapwick
