#pragma once

#include <map>
#include <memory>
#include <vector>

#include "phonelink/MemoryRegistry.h"
#include "phonelink/Registry.h"
#include "phonelink/usb/UsbBus.h"

namespace snapwick {

class UsbContext;

// Writes the functions the way the phone maker's driver records them under its enumerator: a device key per
// model and function (VID_0421&PID_0400&IF_OTH), an instance key per device named by its bus location, with
// "DeviceDesc" from the product string and "SymbolicName" naming the location and interface.
void RecordFunctions(const std::vector<UsbFunction>& functions, MemoryRegistry& registry);

// The USB bus seen as the registry of the phone maker's driver. Opening the enumerator key from the root
// scans the bus afresh, so every enumeration sees the devices plugged in at that moment; keys opened before
// keep showing the scan they were opened in.
class UsbRegistry : public RegistryApi {
  public:
    // Without a context the bus is empty.
    explicit UsbRegistry(std::shared_ptr<UsbContext> context);
    ~UsbRegistry() override;

    std::optional<RegistryKey> openKey(RegistryKey parent, const std::string& subKey,
                                       std::uint32_t access) override;
    void closeKey(RegistryKey key) override;
    std::optional<std::vector<std::string>> subKeyNames(RegistryKey key) override;
    std::optional<ValueInfo> queryValueInfo(RegistryKey key, const std::string& name) override;
    std::optional<std::vector<std::uint8_t>> queryValueData(RegistryKey key, const std::string& name,
                                                            std::uint32_t size, std::uint32_t& type) override;

  private:
    struct Opened {
        std::shared_ptr<MemoryRegistry> scan;
        RegistryKey key;
    };
    void rescan();
    // The scan and key a handle stands for; the root stands for the latest scan.
    std::optional<Opened> resolve(RegistryKey key) const;

    std::shared_ptr<UsbContext> context_;
    std::shared_ptr<MemoryRegistry> scan_;
    std::map<RegistryKey, Opened> opened_;
    RegistryKey nextKey_ = 1;
};

}  // namespace snapwick
