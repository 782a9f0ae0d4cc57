#pragma once

#include <functional>
#include <optional>
#include <string>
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
// The options consumed are removed from args; every other argument stays where it was. out is set only when
// --virtual-phone is present. On a malformed option the result is false, error says why, and args and out
// are left as they were.
bool ParseVirtualPhoneOptions(std::vector<std::string>& args, std::optional<VirtualPhoneConfig>& out,
                              std::string& error, const PictureLoader& loadPicture);

}  // namespace snapwick
