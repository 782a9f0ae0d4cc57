#pragma once

#include <cstddef>
#include <memory>
#include <span>

struct libusb_context;
struct libusb_device;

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

// The devices on the bus at the time of listing, each held until the list goes. Empty when libusb cannot
// list the bus.
class UsbDeviceList {
  public:
    explicit UsbDeviceList(libusb_context* context);
    ~UsbDeviceList();
    UsbDeviceList(const UsbDeviceList&) = delete;
    UsbDeviceList& operator=(const UsbDeviceList&) = delete;

    std::span<libusb_device* const> devices() const { return {list_, count_}; }
    auto begin() const { return devices().begin(); }
    auto end() const { return devices().end(); }

  private:
    libusb_device** list_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace snapwick
