#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace snapwick {

// An operating-system handle of an open device, as the driver gives it.
using Handle = std::intptr_t;
inline constexpr Handle INVALID_HANDLE_VALUE = -1;

// The most one read takes: every reply fits in one read of this many bytes.
inline constexpr std::int32_t kMaxReadSize = 65535;

// The phone maker's driver as the device channel sees it: open a device path exclusively, write one whole
// frame, read one whole reply, close. Every call blocks until the driver completes it. Implementations: the
// Win32 file API, libusb on Linux, and the in-process virtual phone.
class DeviceDriver {
  public:
    // Run again and again, every few tens of milliseconds, while a write or read waits for the phone, so
    // that the program around keeps its window alive (the device channel hands its pump in here). It may
    // close the device that is waited on, as File > Dissconnect and ending the program do: the waiting call
    // then gives up its transfer and fails at once.
    using WaitHook = std::function<void()>;

    virtual ~DeviceDriver() = default;

    // Seam for drivers that can wait without blocking the thread; a driver whose calls block in the system
    // (Win32 ReadFile) ignores the hook. An empty hook stops the calls.
    virtual void setWaitHook(const WaitHook& /*hook*/) {}

    // INVALID_HANDLE_VALUE when the path cannot be opened (missing, held by another opener, no permission).
    virtual Handle open(const std::string& path) = 0;
    // False on failure; otherwise `written` holds the number of bytes the driver took.
    virtual bool write(Handle handle, const std::uint8_t* bytes, std::int32_t count,
                       std::int32_t& written) = 0;
    // False on failure; otherwise `received` holds the number of bytes delivered (possibly 0).
    virtual bool read(Handle handle, std::uint8_t* buffer, std::int32_t count, std::int32_t& received) = 0;
    // Any value may be passed, INVALID_HANDLE_VALUE included; the outcome is not reported.
    virtual void close(Handle handle) = 0;
};

}  // namespace snapwick
