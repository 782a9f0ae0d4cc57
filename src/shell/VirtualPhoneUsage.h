#pragma once

namespace snapwick {

// The help lines of the options that add the virtual phone, for the usage texts of both programs. Free of Qt,
// so that snapwick-cli's usage text, built without Qt, holds the same lines.
inline constexpr char kVirtualPhoneUsage[] =
    "Virtual phone (no hardware needed):\n"
    "  --virtual-phone          add an in-process phone to the device list\n"
    "  --virtual-size WxH       its display size (default 128x160)\n"
    "  --virtual-format 12|13   its pixel format: 12 is 24-bit colour, 13 is 5-6-5 (default 13)\n"
    "  --virtual-picture FILE   a PNG, JPEG or BMP for its display, at the picture's own size\n"
    "                           unless --virtual-size is given\n";

}  // namespace snapwick
