// Attributes that only some compilers understand, each behind one macro that
// expands to nothing elsewhere.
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
