#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phonelink/Registry.h"

namespace snapwick {

// A fixed-width text of one length byte and room for 255 characters; longer texts keep their first 255.
class ShortString {
  public:
    static constexpr std::size_t kCapacity = 255;

    ShortString() = default;
    ShortString(std::string_view text);  // NOLINT(google-explicit-constructor): stands for a plain text

    std::string_view view() const { return {chars_.data(), length_}; }
    std::string str() const { return std::string(view()); }
    std::size_t size() const { return length_; }
    friend bool operator==(const ShortString& a, const ShortString& b) { return a.view() == b.view(); }

  private:
    std::uint8_t length_ = 0;
    std::array<char, kCapacity> chars_{};
};

struct TDeviceEntry {
    ShortString Description;
    ShortString DevicePath;
};

using ADeviceNames = std::vector<TDeviceEntry>;

// The enumerator of the phone maker's USB driver, and the interface class its built device paths name.
inline constexpr std::string_view kPhoneEnumerator = "NMWCD";
inline constexpr std::string_view kPhoneInterfaceClass = "#{4f919102-4adf-11d5-882d-00b0d02fe381}";
inline constexpr std::string_view kEnumRoot = "\\SYSTEM\\CurrentControlSet\\Enum\\";

// The enumerator's key below HKEY_LOCAL_MACHINE, where the driver records its devices.
std::string PhoneEnumeratorKey();

// The path the program opens for one function of a phone: "\\?\NMWCD#<device key>#<instance>#{class}".
std::string PhoneDevicePath(std::string_view deviceKey, std::string_view instance);

// The same path as the driver stores it under "SymbolicName", which starts "\??\" instead.
std::string StoredSymbolicName(std::string_view deviceKey, std::string_view instance);

// The device key and instance named by a phone device path (the fixed parts compared without regard to
// case); nullopt for a path of any other shape.
struct PhonePathParts {
    std::string deviceKey;
    std::string instance;
};
std::optional<PhonePathParts> SplitPhoneDevicePath(std::string_view devicePath);

// Lists the device instances recorded under the enumerator, with their descriptions and normalised device
// paths. All or nothing: count and devices are set together at the end, or stay 0 and empty when the walk is
// abandoned or a registry read throws ERegistryException.
void EnumerateDevices(RegistryApi& registry, const std::string& enumerator, std::int32_t& count,
                      ADeviceNames& devices);

}  // namespace snapwick
