#include "phonelink/PhoneSystem.h"
#include "phonelink/win32/Win32DeviceDriver.h"
#include "phonelink/win32/Win32Registry.h"

namespace snapwick {

// On Windows the phone maker's driver records the phones in the registry and serves their device paths.
std::unique_ptr<PhoneSystem> PhoneSystem::forPlatform() {
    return std::make_unique<PhoneSystem>(std::make_unique<Win32Registry>(),
                                         std::make_unique<Win32DeviceDriver>());
}

}  // namespace snapwick
