#include "phonelink/win32/Win32DeviceDriver.h"

#include "phonelink/win32/WinApi.h"

namespace snapwick {

namespace {

// Both INVALID_HANDLE_VALUEs have all bits set, so the conversion carries one into the other.
HANDLE toWindows(Handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}
Handle fromWindows(HANDLE handle) {
    return reinterpret_cast<Handle>(handle);
}

}  // namespace

Handle Win32DeviceDriver::open(const std::string& path) {
    return fromWindows(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool Win32DeviceDriver::write(Handle handle, const std::uint8_t* bytes, std::int32_t count,
                              std::int32_t& written) {
    DWORD done = 0;
    if (count < 0 || !WriteFile(toWindows(handle), bytes, static_cast<DWORD>(count), &done, nullptr)) {
        return false;
    }
    written = static_cast<std::int32_t>(done);
    return true;
}

bool Win32DeviceDriver::read(Handle handle, std::uint8_t* buffer, std::int32_t count,
                             std::int32_t& received) {
    DWORD done = 0;
    if (count < 0 || !ReadFile(toWindows(handle), buffer, static_cast<DWORD>(count), &done, nullptr)) {
        return false;
    }
    received = static_cast<std::int32_t>(done);
    return true;
}

void Win32DeviceDriver::close(Handle handle) {
    CloseHandle(toWindows(handle));
}

}  // namespace snapwick
