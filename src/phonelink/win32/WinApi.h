#pragma once

// The Windows API for the Windows layer and its tests. <windows.h> defines INVALID_HANDLE_VALUE, REG_SZ,
// KEY_READ and others as macros, which hide the constants of the same names in the core's headers: include
// this after every core header, and use the Windows names for Windows calls only.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
