#pragma once

#include <fcntl.h>

namespace snapwick {

// Flags of open() that only some systems have, 0 where they do not: files opened without translating line
// ends (Windows), and closed in programs this one starts (POSIX).
#ifdef O_BINARY
inline constexpr int kBinary = O_BINARY;
#else
inline constexpr int kBinary = 0;
#endif
#ifdef O_CLOEXEC
inline constexpr int kCloseOnExec = O_CLOEXEC;
#else
inline constexpr int kCloseOnExec = 0;
#endif

}  // namespace snapwick
