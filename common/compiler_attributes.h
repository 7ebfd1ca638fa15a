// Attributes and intrinsics that only some compilers understand, each behind
// one macro or function with a plain form elsewhere.
#pragma once

// HALVANE_PRINTF_FORMAT(f, a) on a function declaration: parameter f is a
// printf format and the arguments from parameter a on are checked against it
// (the C99 conversions, as the project's C runtime formats them).
// HALVANE_NOINLINE: the function keeps its own frame, never inlined.
#if defined(__clang__)
#define HALVANE_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#define HALVANE_NOINLINE __attribute__((noinline))
#elif defined(__GNUC__)
#define HALVANE_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#define HALVANE_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define HALVANE_PRINTF_FORMAT(f, a)
#define HALVANE_NOINLINE __declspec(noinline)
#else
#define HALVANE_PRINTF_FORMAT(f, a)
#define HALVANE_NOINLINE
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

// The index of the lowest set bit of `mask`, which must not be 0.
inline int halvaneLowestSetBit(unsigned mask) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctz(mask);
#elif defined(_MSC_VER)
    unsigned long index = 0;
    _BitScanForward(&index, mask);
    return static_cast<int>(index);
#else
    int index = 0;
    while ((mask & 1u) == 0) {
        mask >>= 1;
        ++index;
    }
    return index;
#endif
}
