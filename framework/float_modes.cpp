/*
 * Reads and writes the x86-64 MXCSR register through the SSE intrinsics; elsewhere the mode word
 * reads as 0 and writes are ignored.
 */
#include "framework/float_modes.h"

#if defined(__x86_64__)
#include <xmmintrin.h>

namespace BV::float_modes {

bool available() { return true; }
uint32_t read() { return _mm_getcsr(); }
void write(uint32_t modes) { _mm_setcsr(modes); }

}  // namespace BV::float_modes

#else

namespace BV::float_modes {

bool available() { return false; }
uint32_t read() { return 0; }
void write(uint32_t) {}

}  // namespace BV::float_modes

#endif
