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

UsbDeviceList::UsbDeviceList(libusb_context* context) {
    const ssize_t count = libusb_get_device_list(context, &list_);
    if (count < 0) {
        list_ = nullptr;
        return;
    }
    count_ = static_cast<std::size_t>(count);
}

UsbDeviceList::~UsbDeviceList() {
    if (list_ != nullptr) {
        libusb_free_device_list(list_, 1);
    }
}

}  // namespace snapwick
