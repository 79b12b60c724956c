// LPC_PART_TABLE: the LPC2000 parts this library knows, by the part ID the boot loader answers
// to J, with their user flash (boot block excluded), sector layout and local RAM. Sources: the
// "Flash memory programming firmware" chapters of UM10161 (LPC2101/02/03), UM10120
// (LPC2131/32/34/36/38), UM10139 (LPC2141/42/44/46/48) and UM10211 (LPC23xx): eight 4 KiB
// sectors, then 32 KiB sectors up to 0x78000, then 4 KiB sectors up to the boot block; the
// LPC2104/05/06 have uniform 8 KiB sectors.
#pragma once

#include <cstdint>

namespace bootprog {

struct LPC_PART {
    const char *name;
    uint32_t part_id;
    uint32_t flash_size; // user flash in bytes
    uint32_t ram_size;   // local SRAM at 0x40000000 in bytes
    bool uniform_8k;     // LPC2104/05/06 layout
};

class LPC_PART_TABLE {
public:
    static constexpr uint32_t RAM_BASE = 0x40000000;

    // The part with this ID, or null.
    static const LPC_PART *find(uint32_t part_id);

    static int sector_count(const LPC_PART &part);
    static uint32_t sector_start(const LPC_PART &part, int sector);
    static uint32_t sector_size(const LPC_PART &part, int sector);
    // The sector holding the flash address (which must lie in the user flash).
    static int sector_of(const LPC_PART &part, uint32_t address);
};

} // namespace bootprog
