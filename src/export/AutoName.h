#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace snapwick {

// snapwick-YYYYMMDD-HHMMSS.EXT in the folder (none: the current folder), or with -1, -2 ... before the
// extension when a name is taken.
std::string AutoOutputName(const std::string& folder, const std::tm& localTime, std::string_view extension,
                           const std::function<bool(const std::string&)>& taken);

// Whether anything of that name is in the file system, a symbolic link that leads nowhere included.
bool NameTaken(const std::string& path);

// The automatic name in the folder for the local time of the moment given that nothing has taken yet.
// The extension comes without its dot: ExtensionFor(kind) for a picture, RecordingExtension(format).
std::string FreeAutoOutputName(const std::string& folder, std::time_t moment, std::string_view extension);

}  // namespace snapwick
