#include "phonelink/usb/UsbNames.h"

#include <cstdio>
#include <regex>

#include "phonelink/DeviceEnumeration.h"

namespace snapwick {

namespace {

std::string hex4(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

std::string DeviceKeyName(std::uint16_t vendorId, std::uint16_t productId, std::string_view function) {
    return "VID_" + hex4(vendorId) + "&PID_" + hex4(productId) + "&IF_" + std::string(function);
}

std::string SymbolicName(const UsbFunctionAddress& address, std::string_view function) {
    return "\\??\\" + std::string(kPhoneEnumerator) + "#" +
           DeviceKeyName(address.vendorId, address.productId, function) + "#" + address.location + ":" +
           std::to_string(address.configuration) + "." + std::to_string(address.interfaceNumber) +
           std::string(kPhoneInterfaceClass);
}

std::optional<UsbFunctionAddress> ParsePhonetPath(const std::string& devicePath) {
    static const std::regex pattern(
        R"(\\\\\?\\NMWCD#VID_([0-9A-F]{4})&PID_([0-9A-F]{4})&IF_OTH#([0-9]{1,3}-[0-9]{1,3}(?:\.[0-9]{1,3}){0,6}))"
        R"(:([0-9]{1,3})\.([0-9]{1,3})#\{4f919102-4adf-11d5-882d-00b0d02fe381\})",
        std::regex::icase);
    std::smatch match;
    if (!std::regex_match(devicePath, match, pattern)) {
        return std::nullopt;
    }
    return UsbFunctionAddress{
        static_cast<std::uint16_t>(std::stoul(match[1].str(), nullptr, 16)),
        static_cast<std::uint16_t>(std::stoul(match[2].str(), nullptr, 16)),
        match[3].str(),
        std::stoi(match[4].str()),
        std::stoi(match[5].str()),
    };
}

}  // namespace snapwick
