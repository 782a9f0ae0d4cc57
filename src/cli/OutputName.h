#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "export/FileKind.h"

namespace snapwick::cli {

// snapwick-YYYYMMDD-HHMMSS.EXT in the folder, or with -1, -2 ... before the extension when a name is taken.
std::string AutoOutputName(const std::string& folder, const std::tm& localTime, SavedKind kind,
                           const std::function<bool(const std::string&)>& taken);

}  // namespace snapwick::cli
