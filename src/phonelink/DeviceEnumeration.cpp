#include "phonelink/DeviceEnumeration.h"

#include <algorithm>

#include "common/Ascii.h"
#include "phonelink/RegistryReader.h"

namespace snapwick {

ShortString::ShortString(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), kCapacity));
    std::copy_n(text.begin(), length_, chars_.begin());
}

namespace {

// Only keys whose names start with VID (any case) describe devices.
bool isDeviceKeyName(const std::string& name) {
    return EqualIgnoringAsciiCase(std::string_view(name).substr(0, 3), "VID");
}

// The driver stores "\??\..." style names; the program opens them as "\\?\...".
std::string normaliseDevicePath(const std::string& path) {
    return "\\\\?\\" + (path.size() > 4 ? path.substr(4) : std::string());
}

// False when the device key could not be (re)opened, which abandons the whole enumeration.
bool collectInstances(RegistryReader& registry, const std::string& deviceKeyPath,
                      const std::string& deviceKey, ADeviceNames& found) {
    if (!registry.OpenKeyReadOnly(deviceKeyPath)) {
        return false;
    }
    const std::vector<std::string> instances = registry.GetKeyNames();
    for (const std::string& instance : instances) {
        // Opening the previous instance moved the current key, so step back to the device key first.
        if (!registry.OpenKeyReadOnly(deviceKeyPath)) {
            return false;
        }
        if (!registry.OpenKeyReadOnly(instance)) {
            continue;
        }
        std::string description = registry.ReadString("DeviceDesc");
        if (description.empty()) {
            description = "Unknown";
        }
        std::string path = registry.ReadString("SymbolicName");
        if (path.empty()) {
            path = PhoneDevicePath(deviceKey, instance);
        }
        found.push_back(TDeviceEntry{ShortString(description), ShortString(normaliseDevicePath(path))});
    }
    return true;
}

constexpr std::string_view kOpenPrefix = "\\\\?\\";
constexpr std::string_view kStoredPrefix = "\\??\\";

std::string phonePath(std::string_view prefix, std::string_view deviceKey, std::string_view instance) {
    std::string path(prefix);
    path.append(kPhoneEnumerator).append("#").append(deviceKey).append("#").append(instance);
    return path.append(kPhoneInterfaceClass);
}

}  // namespace

std::string PhoneEnumeratorKey() {
    return std::string(kEnumRoot.substr(1)).append(kPhoneEnumerator);
}

std::string PhoneDevicePath(std::string_view deviceKey, std::string_view instance) {
    return phonePath(kOpenPrefix, deviceKey, instance);
}

std::string StoredSymbolicName(std::string_view deviceKey, std::string_view instance) {
    return phonePath(kStoredPrefix, deviceKey, instance);
}

std::optional<PhonePathParts> SplitPhoneDevicePath(std::string_view devicePath) {
    const std::string head = std::string(kOpenPrefix).append(kPhoneEnumerator).append("#");
    if (devicePath.size() < head.size() + kPhoneInterfaceClass.size() ||
        !EqualIgnoringAsciiCase(devicePath.substr(0, head.size()), head) ||
        !EqualIgnoringAsciiCase(devicePath.substr(devicePath.size() - kPhoneInterfaceClass.size()),
                                kPhoneInterfaceClass)) {
        return std::nullopt;
    }
    const std::string_view middle =
        devicePath.substr(head.size(), devicePath.size() - head.size() - kPhoneInterfaceClass.size());
    const std::size_t hash = middle.find('#');
    if (hash == std::string_view::npos || middle.find('#', hash + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return PhonePathParts{std::string(middle.substr(0, hash)), std::string(middle.substr(hash + 1))};
}

void EnumerateDevices(RegistryApi& api, const std::string& enumerator, std::int32_t& count,
                      ADeviceNames& devices) {
    count = 0;
    devices.clear();

    RegistryReader registry(api);
    const std::string enumeratorPath = std::string(kEnumRoot) + enumerator;
    if (!registry.OpenKeyReadOnly(enumeratorPath)) {
        return;
    }
    const std::vector<std::string> deviceKeys = registry.GetKeyNames();
    ADeviceNames found;
    for (const std::string& deviceKey : deviceKeys) {
        if (!isDeviceKeyName(deviceKey)) {
            continue;
        }
        if (!collectInstances(registry, enumeratorPath + "\\" + deviceKey, deviceKey, found)) {
            return;
        }
    }
    count = static_cast<std::int32_t>(found.size());
    devices = std::move(found);
}

}  // namespace snapwick
