// The line speed set on a pseudo-terminal, read through termios2 so that any rate (not only
// the B* constants) comes out as a number. In its own file because the kernel's termios2
// declarations clash with <termios.h>. (The framing cannot be checked the same way: the pty
// driver clears the parity flag and forces 8 data bits whatever the client sets.)
#pragma once

#include <cstdint>

// The output speed in baud of the terminal behind fd (a pty master reports its slave's), 0
// when it cannot be read.
uint32_t pty_output_speed(int fd);
