// Loading the HEX image for WRITE, READ and WRITEREAD, with the run summary that precedes the
// bootloader exchange (file, section, port, speed, bank extents, erase mode, start address).
#pragma once

#include "serflash/call_arguments.h"
#include "serflash/hex_image.h"

namespace serflash {

OUTCOME load_image(const CALL_ARGUMENTS &arguments, int speed, HEX_IMAGE &image);

} // namespace serflash
