#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "virtualphone/VirtualPhone.h"

namespace snapwick {

// Large enough for any phone display, small enough that a dump's byte count stays far below 2^31.
inline constexpr int kMaxDisplaySide = 4096;

// A picture file for the virtual phone's display, and the display size to fit it into when one was given.
struct PictureRequest {
    std::string path;  // as the user gave it, byte for byte
    std::optional<int> fitWidth;
    std::optional<int> fitHeight;
};

// Reads a picture file the way the program can (the programs hand in one over their image library). On
// failure: nullopt, and error names the file and says why.
using PictureLoader =
    std::function<std::optional<RgbPicture>(const PictureRequest& request, std::string& error)>;

// Reads the options that add the virtual phone to the device list:
//   --virtual-phone            add the phone (its built-in test picture, 128 x 160, format 13)
//   --virtual-size WxH         the phone's display size
//   --virtual-format 12|13     the phone's pixel format
//   --virtual-picture FILE     a PNG, JPEG or BMP picture for the display: at its own size, or scaled to fit
//                              the --virtual-size display when that is given
//   --virtual-link full-speed|unlimited
//                              its replies paced as over a full-speed USB link, or at once (the default)
//   --virtual-animate          each dump shows the picture one pixel further to the left
// The options consumed are removed from args; every other argument stays where it was. out is set only when
// --virtual-phone is present. On a malformed option the result is false, error says why, and args and out
// are left as they were.
bool ParseVirtualPhoneOptions(std::vector<std::string>& args, std::optional<VirtualPhoneConfig>& out,
                              std::string& error, const PictureLoader& loadPicture);

// True for an option above that takes the next argument as its value when no "=" follows its name.
bool VirtualPhoneOptionTakesValue(std::string_view arg);

// The help lines of the options above, for the usage texts of both programs.
inline constexpr char kVirtualPhoneUsage[] =
    "Virtual phone (no hardware needed):\n"
    "  --virtual-phone          add an in-process phone to the device list\n"
    "  --virtual-size WxH       its display size (default 128x160)\n"
    "  --virtual-format 12|13   its pixel format: 12 is 24-bit colour, 13 is 5-6-5 (default 13)\n"
    "  --virtual-picture FILE   a PNG, JPEG or BMP for its display, at the picture's own size\n"
    "                           unless --virtual-size is given\n"
    "  --virtual-link full-speed|unlimited\n"
    "                           full-speed: its replies come as fast as over a full-speed USB\n"
    "                           link (1.2 MB/s); unlimited: at once (default)\n"
    "  --virtual-animate        each dump shows the picture shifted one pixel further left\n";

}  // namespace snapwick
