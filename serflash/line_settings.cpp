// This file exists to isolate the kernel's termios declarations, which clash with the C
// library's <termios.h>. The line is configured through them because the C library's
// tcsetattr() reports failure on a pseudo-terminal that drops the parity bit, and because rates
// without a Bxxx constant (14400) can only be set with termios2 and BOTHER.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include "serflash/serial_link.h"

extern "C" int ioctl(int descriptor, unsigned long request, ...);

namespace serflash {

static tcflag_t speed_bits(int speed)
{
    switch (speed) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return BOTHER;
    }
}

// Raw 8 data bits, even parity, one stop bit, no flow control of any kind; reads return at once
// with what is there (the waits are poll() waits).
LINE_SETTINGS_RESULT apply_line_settings(int descriptor, int speed)
{
    struct termios2 settings {};
    if (ioctl(descriptor, TCGETS2, &settings) != 0)
        return LINE_SETTINGS_RESULT::READ_FAILED;
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                               IXOFF | IXANY);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARODD | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= CS8 | PARENB | CLOCAL | CREAD | speed_bits(speed);
    settings.c_ispeed = static_cast<speed_t>(speed);
    settings.c_ospeed = static_cast<speed_t>(speed);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (ioctl(descriptor, TCSETS2, &settings) != 0)
        return LINE_SETTINGS_RESULT::WRITE_FAILED;
    return LINE_SETTINGS_RESULT::APPLIED;
}

} // namespace serflash
