/*
 * Reads a terminal's output speed in baud through the TCGETS2 termios2 ioctl.
 */
#include "tools/simulator/pty_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

uint32_t pty_output_speed(int fd) {
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return 0;
    return settings.c_ospeed;
}
