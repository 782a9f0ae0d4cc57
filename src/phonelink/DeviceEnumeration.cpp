#include "phonelink/DeviceEnumeration.h"

#include <algorithm>

#include "phonelink/RegistryReader.h"

namespace snapwick {

ShortString::ShortString(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), kCapacity));
    std::copy_n(text.begin(), length_, chars_.begin());
}

namespace {

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only keys whose names start with VID (any case) describe devices.
bool isDeviceKeyName(const std::string& name) {
    return name.size() >= 3 && upperAscii(name[0]) == 'V' && upperAscii(name[1]) == 'I' &&
           upperAscii(name[2]) == 'D';
}

// The driver stores "\??\..." style names; the program opens them as "\\?\...".
std::string normaliseDevicePath(const std::string& path) {
    return "\\\\?\\" + (path.size() > 4 ? path.substr(4) : std::string());
}

std::string builtDevicePath(const std::string& deviceKey, const std::string& instanceKey) {
    return "\\\\?\\" + std::string(kPhoneEnumerator) + "#" + deviceKey + "#" + instanceKey +
           std::string(kPhoneInterfaceClass);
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
            path = builtDevicePath(deviceKey, instance);
        }
        found.push_back(TDeviceEntry{ShortString(description), ShortString(normaliseDevicePath(path))});
    }
    return true;
}

}  // namespace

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
