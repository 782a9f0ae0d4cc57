#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "phonelink/DeviceDriver.h"
#include "phonelink/MemoryRegistry.h"
#include "phonelink/Registry.h"

namespace snapwick {

// Sends each device path to the driver that serves it: the routed paths to their own drivers, every other
// path to the platform's driver. Handles are its own, so two drivers' handles never mix.
class RoutingDriver : public DeviceDriver {
  public:
    explicit RoutingDriver(DeviceDriver& platform) : platform_(platform) {}

    void route(const std::string& path, DeviceDriver& driver);

    // Every driver it routes to gets the hook, the ones routed later too.
    void setWaitHook(const WaitHook& hook) override;
    Handle open(const std::string& path) override;
    bool write(Handle handle, const std::uint8_t* bytes, std::int32_t count, std::int32_t& written) override;
    bool read(Handle handle, std::uint8_t* buffer, std::int32_t count, std::int32_t& received) override;
    void close(Handle handle) override;

  private:
    struct Opened {
        DeviceDriver* driver;
        Handle inner;
    };
    const Opened* find(Handle handle) const;

    DeviceDriver& platform_;
    std::map<std::string, DeviceDriver*> routes_;
    std::map<Handle, Opened> opened_;
    Handle nextHandle_ = 1;
    WaitHook waitHook_;
};

// The registry and the driver the program connects through: the platform's own, with devices of the
// program's own (the virtual phone) added on request under the same enumerator.
class PhoneSystem {
  public:
    // Why a device path of the platform cannot be opened, in words; "" when nothing stands in the way.
    using AccessProblem = std::function<std::string(const std::string& devicePath)>;

    PhoneSystem(std::unique_ptr<RegistryApi> platformRegistry, std::unique_ptr<DeviceDriver> platformDriver,
                AccessProblem accessProblem = {});
    ~PhoneSystem();

    // Adds a device beside the platform's: record writes its entries into the registry the program reads,
    // and its device path opens on its own driver, which the system keeps.
    void addDevice(std::unique_ptr<DeviceDriver> device, const std::string& devicePath,
                   const std::function<void(MemoryRegistry&)>& record);

    RegistryApi& registry() { return overlay_; }
    DeviceDriver& driver() { return routing_; }
    std::string accessProblem(const std::string& devicePath) const {
        return accessProblem_ ? accessProblem_(devicePath) : std::string();
    }

  private:
    std::unique_ptr<RegistryApi> platformRegistry_;
    std::unique_ptr<DeviceDriver> platformDriver_;
    MemoryRegistry addedEntries_;
    OverlayRegistry overlay_;
    RoutingDriver routing_;
    std::vector<std::unique_ptr<DeviceDriver>> addedDevices_;
    AccessProblem accessProblem_;
};

// A driver that opens nothing, for a platform without phone access.
class NoDeviceDriver : public DeviceDriver {
  public:
    Handle open(const std::string&) override { return INVALID_HANDLE_VALUE; }
    bool write(Handle, const std::uint8_t*, std::int32_t, std::int32_t&) override { return false; }
    bool read(Handle, std::uint8_t*, std::int32_t, std::int32_t&) override { return false; }
    void close(Handle) override {}
};

}  // namespace snapwick
