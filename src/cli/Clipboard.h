#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace snapwick::cli {

#ifndef _WIN32
// On X11 the clipboard's content stays with the program that put it there, which hands it to whoever pastes.
// So that a picture put there by snapwick-cli outlives the run, the run starts snapwick-cli once more with
// this argument, as the picture's keeper: it takes the clipboard with the picture and serves it until
// another program takes the clipboard over, then ends. The argument is for that alone, not for users.
inline constexpr std::string_view kKeepClipboardArgument = "--keep-clipboard";
#endif

// Why no clipboard can be reached from here (no desktop session named in the environment), or empty when
// one may be.
std::string ClipboardUnavailable();

// Starts the keeper and hands it the PNG file of the picture; returns the keeper's process id once the
// picture is on the clipboard. On Windows, whose clipboard keeps the picture itself, puts it there and
// returns 0. Throws SnapwickError with the reason when it could not be put there.
pid_t PutOnClipboard(std::span<const std::uint8_t> png);

// The keeper, run by main for kKeepClipboardArgument: reads the PNG file from standard input, puts it on
// the clipboard as image/png and as an image (which Qt offers in the platform's own bitmap types too), says
// so on standard input, which is a socket to the run that started it, and serves the clipboard.
#ifndef _WIN32
int KeepClipboard(int argc, char** argv);
#endif

}  // namespace snapwick::cli
