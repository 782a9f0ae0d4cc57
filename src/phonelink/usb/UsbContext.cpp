#include "phonelink/usb/UsbContext.h"

#include <libusb.h>

namespace snapwick {

std::shared_ptr<UsbContext> UsbContext::create() {
    libusb_context* context = nullptr;
    if (libusb_init(&context) != LIBUSB_SUCCESS) {
        return nullptr;
    }
    return std::shared_ptr<UsbContext>(new UsbContext(context));
}

UsbContext::~UsbContext() {
    libusb_exit(context_);
}

}  // namespace snapwick
