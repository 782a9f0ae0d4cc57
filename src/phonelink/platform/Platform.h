#pragma once

#include <memory>

#include "phonelink/PhoneSystem.h"

namespace snapwick {

// The phones of the platform this program was built for: the phone maker's driver on Windows, the USB bus
// through libusb on Linux, or none at all.
std::unique_ptr<PhoneSystem> MakePlatformPhoneSystem();

}  // namespace snapwick
