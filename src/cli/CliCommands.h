#pragma once

#include <ostream>

#include "cli/CliOptions.h"
#include "phonelink/PhoneSystem.h"

namespace snapwick::cli {

// Prints every device of the phone driver, one a line: description, device path, and "phone" when the path
// is a phone's frame channel, else "other". Always succeeds; says so on err when there are none.
int RunList(PhoneSystem& phones, std::ostream& out, std::ostream& err);

// Connects as File > Connect does, dumps as Dump does, writes the picture as Save Dump does and disconnects.
// A display of no pixels gives no picture and no file. progressOnTerminal: show the chunks arriving on err.
int RunCapture(PhoneSystem& phones, const CliOptions& options, std::ostream& out, std::ostream& err,
               bool progressOnTerminal);

}  // namespace snapwick::cli
