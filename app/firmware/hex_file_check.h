// The HEX files of a firmware plan, loaded with serflash's own Intel HEX loader before the
// plan's first directive touches the instrument. A file that the library would refuse (not
// Intel HEX, a bad record, a missing section) is refused here, while the instrument is still
// running its firmware, instead of after ">xmit" has put it into its bootloader.
#pragma once

#include <string>

#include "app/firmware/firmware_plan.h"

// Loads every "$filename" argument of the plan's serflash runs (all runs of an STM32 device,
// the forced ones otherwise; bootprog reads its files its own way). True when each loads;
// otherwise false with the loader's first error message, without its line end.
bool check_hex_files(const FIRMWARE_PLAN &plan, const FIRMWARE_CONTEXT &context, bool device_is_stm32,
                     std::string &message);
