#include "phonelink/Connect.h"

#include <optional>

#include "phonelink/DeviceEnumeration.h"
#include "phonelink/Mask.h"

namespace snapwick {

bool ConnectPhone(DeviceChannel& channel, RegistryApi& registry, const std::string& mask) {
    channel.CloseDevice();
    std::int32_t count = 0;
    ADeviceNames devices;
    EnumerateDevices(registry, std::string(kPhoneEnumerator), count, devices);

    std::optional<std::string> firstOpened;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string path = devices[static_cast<std::size_t>(i)].DevicePath.str();
        if (!MatchesMask(path, mask)) {
            continue;
        }
        if (!channel.OpenDevice(path, 0)) {
            channel.CloseDevice();
            continue;
        }
        if (!firstOpened) {
            firstOpened = path;
        }
    }
    if (!firstOpened) {
        return false;
    }
    if (channel.OpenDevice(*firstOpened, 0)) {
        return true;
    }
    channel.CloseDevice();
    return false;
}

void Connect1Click(DeviceChannel& channel, RegistryApi& registry, ConnectionView& view) {
    if (!ConnectPhone(channel, registry, std::string(kPhoneMask))) {
        return;
    }
    view.showInformation("Connection OK!", "Connect status...");
    view.setDumpEnabled(true);
}

void Dissconnect1Click(DeviceChannel& channel, ConnectionView& view) {
    channel.CloseDevice();
    view.showInformation("Connection closed...", "Connection status...");
    view.setDumpEnabled(false);
}

}  // namespace snapwick
