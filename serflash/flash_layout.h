// The flash layouts of the STM32 parts the library knows, by the product ID their bootloader
// answers to Get ID: how much flash there is from 0x08000000, how it divides into the units the
// bootloader erases (pages of one size, or sectors of mixed sizes), how those units are numbered
// (dual-bank parts may leave a gap before bank 2), and what their bootloader can erase with.
// The table is plain data shared with the project's bootloader simulator.
#pragma once

#include <cstdint>

namespace serflash {

// A run of erase units of one size, numbered upward from first_number. Runs follow each other
// in address order from the start of flash without gaps.
struct ERASE_RUN {
    uint16_t count = 0;
    uint32_t size = 0; // bytes
    uint16_t first_number = 0;
};

// Erase commands of the bootloader: Extended Erase (0x44, two-byte unit numbers) or only the
// legacy Erase (0x43, one-byte page numbers) of the early F1 bootloaders.
enum class ERASE_COMMAND { EXTENDED, LEGACY };

struct FLASH_LAYOUT {
    static constexpr int MAX_RUNS = 6;

    uint16_t product_id = 0;
    const char *family = "";
    uint32_t flash_size = 0; // bytes from 0x08000000, the largest part of the ID
    ERASE_RUN runs[MAX_RUNS] = {};
    ERASE_COMMAND erase_command = ERASE_COMMAND::EXTENDED;
    bool mass_erase = true; // false: the bootloader refuses the global erase (L0, L1)

    // One past the last flash byte.
    uint32_t flash_end() const;
    // The number of erase units.
    int unit_count() const;

    struct UNIT {
        uint16_t number = 0;
        uint32_t address = 0;
        uint32_t size = 0;
    };
    // The unit holding the address; false when the address lies outside the flash.
    bool unit_at(uint32_t address, UNIT &unit) const;
    // The index-th unit in address order (0 <= index < unit_count()).
    UNIT unit(int index) const;
};

// The layout of a product, or null when the library does not know it.
const FLASH_LAYOUT *find_flash_layout(uint16_t product_id);

// Every known layout (for the simulator's list and the tests).
const FLASH_LAYOUT *flash_layouts(int &count);

} // namespace serflash
