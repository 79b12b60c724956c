// mathkit: the small numeric helper library the terminal program links by name. Every function
// is called on the main thread, between DSP_startup() and DSP_shutdown().
#pragma once

#include <cstdint>

#if defined(MATHKIT_BUILD)
#define MATHKIT_API __attribute__((visibility("default")))
#else
#define MATHKIT_API
#endif

extern "C" {

// Seeds the random source; true when the library is ready.
MATHKIT_API bool DSP_startup(void);
MATHKIT_API void DSP_shutdown(void);

// Finds the n-th number (n counted from 1) in the text at *text: decimal numbers with an
// optional sign, fraction and exponent, separated by anything else. On success stores it in
// *value, advances *text just past it and returns true; false when the text holds fewer than
// n numbers (or n < 1), leaving *value alone. Callers reset *text before each call.
MATHKIT_API bool nth_numeric_substring(const char **text, int n, double *value);

// Rewrites, in place, each '-' that starts a number (at the start of the text or after white
// space, followed by a digit or by '.' and a digit) as the Unicode minus sign U+2212 in UTF-8,
// as long as the text still fits in capacity bytes with its terminating zero; flags must be 0.
// Returns text.
MATHKIT_API char *fix_minus_sign(char *text, int capacity, int flags);

// A random number uniformly distributed in (-1, 1).
MATHKIT_API double dblrand(void);
}
