#include "phonelink/PhoneSystem.h"

namespace snapwick {

// Built where no platform layer reaches a phone: only the virtual phone can be connected.
std::unique_ptr<PhoneSystem> PhoneSystem::forPlatform() {
    return std::make_unique<PhoneSystem>(std::make_unique<MemoryRegistry>(),
                                         std::make_unique<NoDeviceDriver>());
}

}  // namespace snapwick
