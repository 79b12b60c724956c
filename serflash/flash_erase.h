// Erasing flash: the erase step before writing (the sectors the image covers, or the whole
// flash) and the ERASE command (always the whole flash).
#pragma once

#include "serflash/bootloader.h"
#include "serflash/call_arguments.h"
#include "serflash/hex_image.h"

namespace serflash {

// Sector size of a product (0 when the product has no sector map).
uint32_t sector_size_of(uint16_t product_id);

// Every sector map has 128 KiB sectors, so both banks hold 16 at most.
inline constexpr int MAX_SECTORS = 2 * BANK_SIZE / 0x20000;

// The sectors (numbered from 0x08000000 through both banks) that the present banks cover;
// returns the count.
int list_sectors(const HEX_IMAGE &image, uint32_t sector_size, uint16_t (&sectors)[MAX_SECTORS]);

// Prepares the device for writing the image. A product without a sector map is erased whole,
// and then the whole windows are verified. False when the exchange has to end.
bool erase_for_writing(BOOTLOADER &bootloader, HEX_IMAGE &image, bool masserase, uint16_t product_id);

OUTCOME run_erase_command(const CALL_ARGUMENTS &arguments);

} // namespace serflash
