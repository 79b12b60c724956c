// This file exists to isolate the kernel's termios2 declarations, which clash with the C
// library's <termios.h>: rates without a Bxxx constant can only be set through them.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include "serflash/serial_link.h"

extern "C" int ioctl(int descriptor, unsigned long request, ...);

namespace serflash {

bool set_custom_speed(int descriptor, int speed)
{
    struct termios2 settings {};
    if (ioctl(descriptor, TCGETS2, &settings) != 0)
        return false;
    settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = static_cast<speed_t>(speed);
    settings.c_ospeed = static_cast<speed_t>(speed);
    return ioctl(descriptor, TCSETS2, &settings) == 0;
}

} // namespace serflash
