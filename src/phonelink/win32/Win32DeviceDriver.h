#pragma once

#include <cstdint>
#include <string>

#include "phonelink/DeviceDriver.h"

namespace snapwick {

// A device path opened as a file: exclusive (share mode 0), for reading and writing, without the overlapped
// flag, so every write and read blocks until the driver completes it. A Handle is the Windows HANDLE's value,
// so the Windows INVALID_HANDLE_VALUE (all bits set) is our INVALID_HANDLE_VALUE.
class Win32DeviceDriver : public DeviceDriver {
  public:
    Handle open(const std::string& path) override;
    bool write(Handle handle, const std::uint8_t* bytes, std::int32_t count, std::int32_t& written) override;
    bool read(Handle handle, std::uint8_t* buffer, std::int32_t count, std::int32_t& received) override;
    void close(Handle handle) override;
};

}  // namespace snapwick
