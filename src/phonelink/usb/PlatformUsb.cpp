#include "phonelink/PhoneSystem.h"
#include "phonelink/usb/UsbContext.h"
#include "phonelink/usb/UsbDeviceDriver.h"
#include "phonelink/usb/UsbRegistry.h"

namespace snapwick {

// Phones on the USB bus through libusb, presented the way the maker's driver presents them on Windows.
std::unique_ptr<PhoneSystem> PhoneSystem::forPlatform() {
    std::shared_ptr<UsbContext> context = UsbContext::create();
    return std::make_unique<PhoneSystem>(std::make_unique<UsbRegistry>(context),
                                         std::make_unique<UsbDeviceDriver>(context), UsbAccessProblem);
}

}  // namespace snapwick
