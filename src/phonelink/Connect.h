#pragma once

#include <string>
#include <string_view>

#include "phonelink/DeviceChannel.h"
#include "phonelink/Registry.h"

namespace snapwick {

// The device paths of the phone's frame channel.
inline constexpr std::string_view kPhoneMask = "*VID_0421*IF_OTH*";

// Trial-opens every enumerated device whose path matches the mask, then opens the first that opened afresh.
// True when the channel is left open on it; otherwise the channel is closed.
bool ConnectPhone(DeviceChannel& channel, RegistryApi& registry, const std::string& mask);

// What the connect and disconnect commands do to the window.
class ConnectionView {
  public:
    virtual ~ConnectionView() = default;
    // An information box with one OK button and no owner; returns once the user has closed it.
    virtual void showInformation(const std::string& text, const std::string& caption) = 0;
    virtual void setDumpEnabled(bool enabled) = 0;
};

// File > Connect: on success "Connection OK!", then Dump enabled; a failure shows nothing and leaves Dump be.
void Connect1Click(DeviceChannel& channel, RegistryApi& registry, ConnectionView& view);
// File > Dissconnect: closes the device, says so whether or not one was open, and disables Dump.
void Dissconnect1Click(DeviceChannel& channel, ConnectionView& view);

}  // namespace snapwick
