// WRITE, READ and WRITEREAD: load the image, bring up the port, synchronise, identify, erase
// (unless READ), then the block transfer.
#pragma once

#include "serflash/call_arguments.h"

namespace serflash {

OUTCOME run_image_command(const CALL_ARGUMENTS &arguments);

} // namespace serflash
