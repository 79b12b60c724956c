// The second half of WRITE, READ and WRITEREAD: writing the image's blocks, reading them back
// and comparing, and starting the program. Writing finishes both banks before verification
// starts; verification checks bank 0 before bank 1; the jump comes only after every step
// succeeded.
#pragma once

#include "serflash/bootloader.h"
#include "serflash/call_arguments.h"
#include "serflash/hex_image.h"

namespace serflash {

// Percentage of a transfer after block index (0-based) of count: the quotient in single
// precision, scaled in double precision and truncated, as the progress lines have always shown it.
int transfer_percentage(int index, int count);

OUTCOME transfer_image(BOOTLOADER &bootloader, const HEX_IMAGE &image, const CALL_ARGUMENTS &arguments);

} // namespace serflash
