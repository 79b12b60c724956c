// This file exists to isolate the kernel's termios declarations, which clash with the C
// library's <termios.h>; termios2 sets rates without a Bxxx constant (14400) through BOTHER.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include "bootprog/lpc_port.h"

extern "C" int ioctl(int descriptor, unsigned long request, ...);

namespace bootprog {

// Raw 8 data bits, no parity, one stop bit, no flow control; reads return at once with what is
// there (the waits are poll() waits).
LPC_LINE_SETTINGS_RESULT apply_lpc_line_settings(int descriptor, int speed)
{
    struct termios2 settings {};
    if (ioctl(descriptor, TCGETS2, &settings) != 0)
        return LPC_LINE_SETTINGS_RESULT::READ_FAILED;
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                               IXOFF | IXANY | INPCK);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CBAUD |
                                               (CBAUD << IBSHIFT));
    settings.c_cflag |= CS8 | CLOCAL | CREAD | BOTHER;
    settings.c_ispeed = static_cast<speed_t>(speed);
    settings.c_ospeed = static_cast<speed_t>(speed);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (ioctl(descriptor, TCSETS2, &settings) != 0)
        return LPC_LINE_SETTINGS_RESULT::WRITE_FAILED;
    return LPC_LINE_SETTINGS_RESULT::APPLIED;
}

} // namespace bootprog
