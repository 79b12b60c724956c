// SEND: a small terminal that writes one line of text and prints what comes back until the line
// goes quiet. It does not speak the bootloader protocol.
#pragma once

#include "serflash/call_arguments.h"

namespace serflash {

OUTCOME run_send_command(const CALL_ARGUMENTS &arguments);

} // namespace serflash
