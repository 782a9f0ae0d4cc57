#pragma once

#include <ostream>

#include "cli/CliOptions.h"
#include "common/Errors.h"
#include "phonelink/PhoneSystem.h"

namespace snapwick::cli {

// Starts a line on err that reports a failure: the program's name, then what the caller writes.
std::ostream& StartErrorLine(std::ostream& err);
// An error's message on a line of its own, closed as the window's error box closes it.
void ReportError(std::ostream& err, const SnapwickError& error);

// Prints every device of the phone driver, one a line: description, device path, and "phone" when the path
// is a phone's frame channel, else "other". Says so on err when there are none; kExitNoPhone, said on err,
// when the devices cannot be listed.
int RunList(PhoneSystem& phones, std::ostream& out, std::ostream& err);

// Connects as File > Connect does, dumps as Dump does, writes the picture as Save Dump does and disconnects.
// A display of no pixels gives no picture and no file. Ctrl+C at any moment stops the run with
// kExitDumpFailed, after the save under way, if any; the files written before are kept. progressOnTerminal:
// show the chunks arriving on err.
int RunCapture(PhoneSystem& phones, const CliOptions& options, std::ostream& out, std::ostream& err,
               bool progressOnTerminal);

// Connects, then dumps back to back as the window's live view does and writes every frame into an animated
// PNG (or numbered PNG files with --frames-folder), until --seconds or --frames is reached, a dump or a write
// fails, Ctrl+C, SIGTERM or SIGHUP; in each case the frames recorded so far are kept as a complete file, and
// any end but a limit or Ctrl+C is a failure. The signals are taken over for that while the recording runs,
// and given back after. progressOnTerminal: show the frames arriving on err.
int RunRecord(PhoneSystem& phones, const CliOptions& options, std::ostream& out, std::ostream& err,
              bool progressOnTerminal);

}  // namespace snapwick::cli
