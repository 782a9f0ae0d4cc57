#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "phonelink/Registry.h"

namespace snapwick {

// The Windows registry through the ANSI registry calls, read as the caller asks: every open passes on the
// access it was given, so nothing is ever opened for writing unless a caller asks for it. kLocalMachine
// stands for HKEY_LOCAL_MACHINE; every other RegistryKey is an HKEY this object opened.
class Win32Registry : public RegistryApi {
  public:
    std::optional<RegistryKey> openKey(RegistryKey parent, const std::string& subKey,
                                       std::uint32_t access) override;
    void closeKey(RegistryKey key) override;
    std::optional<std::vector<std::string>> subKeyNames(RegistryKey key) override;
    std::optional<ValueInfo> queryValueInfo(RegistryKey key, const std::string& name) override;
    std::optional<std::vector<std::uint8_t>> queryValueData(RegistryKey key, const std::string& name,
                                                            std::uint32_t size, std::uint32_t& type) override;
};

}  // namespace snapwick
