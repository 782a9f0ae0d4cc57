#pragma once

#include <memory>

struct libusb_context;

namespace snapwick {

// One libusb session, shared by the bus view and the driver so that both see the same devices.
class UsbContext {
  public:
    // nullptr when libusb cannot start here (no USB file system, no permission to list the bus).
    static std::shared_ptr<UsbContext> create();

    ~UsbContext();
    UsbContext(const UsbContext&) = delete;
    UsbContext& operator=(const UsbContext&) = delete;

    libusb_context* get() const { return context_; }

  private:
    explicit UsbContext(libusb_context* context) : context_(context) {}

    libusb_context* context_;
};

}  // namespace snapwick
