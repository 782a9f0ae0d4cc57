#pragma once

// x86 processors under GCC or Clang: the pixel row converters add byte-shuffle versions, chosen at run time
// by what the processor supports. Everywhere else the plain loops run.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define SNAPWICK_X86_SIMD 1
#endif
