// The processor's floating-point modes that make denormal results zero (flush-to-zero and
// denormals-are-zero in MXCSR on x86-64). On processors without them the operations do
// nothing and available() is false, like the 32-bit build of the program.
#pragma once

#include <cstdint>

namespace BV::float_modes {

bool available();
uint32_t read();
void write(uint32_t modes);

}  // namespace BV::float_modes
