#pragma once

#include <memory>

#include "phonelink/PhoneSystem.h"

namespace snapwick {

// Phones on the USB bus through libusb, presented the way the maker's driver presents them on Windows.
std::unique_ptr<PhoneSystem> MakeUsbPhoneSystem();

}  // namespace snapwick
