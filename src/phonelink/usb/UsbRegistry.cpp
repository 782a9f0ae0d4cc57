#include "phonelink/usb/UsbRegistry.h"

#include "phonelink/DeviceEnumeration.h"
#include "phonelink/usb/UsbContext.h"

namespace snapwick {

void RecordFunctions(const std::vector<UsbFunction>& functions, MemoryRegistry& registry) {
    const std::string enumerator = PhoneEnumeratorKey();
    registry.addKey(enumerator);
    for (const UsbFunction& function : functions) {
        const UsbFunctionAddress& address = function.address;
        const std::string instance = enumerator + "\\" +
                                     DeviceKeyName(address.vendorId, address.productId, function.name) +
                                     "\\" + address.location;
        registry.addKey(instance);
        if (function.product) {
            registry.setString(instance, "DeviceDesc", *function.product);
        }
        registry.setString(instance, "SymbolicName", SymbolicName(address, function.name));
    }
}

UsbRegistry::UsbRegistry(std::shared_ptr<UsbContext> context)
    : context_(std::move(context)), scan_(std::make_shared<MemoryRegistry>()) {}

UsbRegistry::~UsbRegistry() = default;

void UsbRegistry::rescan() {
    auto scan = std::make_shared<MemoryRegistry>();
    RecordFunctions(context_ ? ScanNokiaFunctions(*context_) : std::vector<UsbFunction>{}, *scan);
    scan_ = std::move(scan);
}

std::optional<UsbRegistry::Opened> UsbRegistry::resolve(RegistryKey key) const {
    if (key == kLocalMachine) {
        return Opened{scan_, kLocalMachine};
    }
    const auto it = opened_.find(key);
    return it == opened_.end() ? std::nullopt : std::optional<Opened>(it->second);
}

std::optional<RegistryKey> UsbRegistry::openKey(RegistryKey parent, const std::string& subKey,
                                                std::uint32_t access) {
    if (parent == kLocalMachine && sameRegistryName(subKey, PhoneEnumeratorKey())) {
        rescan();
    }
    const auto from = resolve(parent);
    const auto key = from ? from->scan->openKey(from->key, subKey, access) : std::nullopt;
    if (!key) {
        return std::nullopt;
    }
    const RegistryKey handle = nextKey_++;
    opened_[handle] = Opened{from->scan, *key};
    return handle;
}

void UsbRegistry::closeKey(RegistryKey key) {
    const auto it = opened_.find(key);
    if (it != opened_.end()) {
        it->second.scan->closeKey(it->second.key);
        opened_.erase(it);
    }
}

std::optional<std::vector<std::string>> UsbRegistry::subKeyNames(RegistryKey key) {
    const auto at = resolve(key);
    return !at ? std::nullopt : at->scan->subKeyNames(at->key);
}

std::optional<RegistryApi::ValueInfo> UsbRegistry::queryValueInfo(RegistryKey key, const std::string& name) {
    const auto at = resolve(key);
    return !at ? std::nullopt : at->scan->queryValueInfo(at->key, name);
}

std::optional<std::vector<std::uint8_t>> UsbRegistry::queryValueData(RegistryKey key, const std::string& name,
                                                                     std::uint32_t size,
                                                                     std::uint32_t& type) {
    const auto at = resolve(key);
    return !at ? std::nullopt : at->scan->queryValueData(at->key, name, size, type);
}

}  // namespace snapwick
