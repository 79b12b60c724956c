// Erasing flash: the erase step before writing (the units the image covers, or the whole
// flash) and the ERASE command (always the whole flash). Which units exist, and whether the
// bootloader takes a global erase at all, comes from the part's flash layout.
#pragma once

#include "serflash/bootloader.h"
#include "serflash/call_arguments.h"
#include "serflash/flash_layout.h"
#include "serflash/hex_image.h"

namespace serflash {

// Checks that the image lies within the part's flash (an unknown part, layout null, takes any
// image) and, when MASSERASE makes the whole windows the verification regions, limits them to
// the flash the part has. False, after a level-1 message, when the image reaches past the end.
bool fit_image_to_flash(HEX_IMAGE &image, const FLASH_LAYOUT *layout, uint16_t product_id);

// Prepares the device for writing the image. A product without a layout is erased whole.
// False when the exchange has to end.
bool erase_for_writing(BOOTLOADER &bootloader, const HEX_IMAGE &image, bool masserase, uint16_t product_id);

OUTCOME run_erase_command(const CALL_ARGUMENTS &arguments);

} // namespace serflash
