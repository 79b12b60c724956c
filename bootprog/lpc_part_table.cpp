/*
 * Looks up a part by the ID the boot loader reports and works out its sector boundaries from
 * constants alone. sector_start holds the only layout formula; sector_size, sector_count and
 * sector_of each get their answer by calling it for neighbouring sector numbers, so a layout
 * change belongs there alone.
 */
#include "bootprog/lpc_part_table.h"

namespace bootprog {

namespace {

constexpr uint32_t KIB = 1024;
constexpr uint32_t SMALL_SECTOR = 4 * KIB;
constexpr uint32_t LARGE_SECTOR = 32 * KIB;
constexpr uint32_t UNIFORM_SECTOR = 8 * KIB;
constexpr int LOW_SMALL_SECTORS = 8;
constexpr uint32_t LOW_SMALL_END = LOW_SMALL_SECTORS * SMALL_SECTOR;
constexpr uint32_t LARGE_END = 0x78000;
// With these values this is (0x78000 - 0x8000) / 0x8000 = 14, so sectors 8 to 21 are the 32 KiB
// ones and sector 22 starts at 0x78000.
constexpr int LARGE_SECTORS = (LARGE_END - LOW_SMALL_END) / LARGE_SECTOR;

constexpr LPC_PART PARTS[] = {
    {"LPC2104", 0xFFF0FF12, 120 * KIB, 16 * KIB, true},
    {"LPC2105", 0xFFF0FF22, 120 * KIB, 32 * KIB, true},
    {"LPC2106", 0xFFF0FF32, 120 * KIB, 64 * KIB, true},
    {"LPC2101", 0x0004FF00, 8 * KIB, 2 * KIB, false},
    {"LPC2102", 0x0004FF01, 16 * KIB, 4 * KIB, false},
    {"LPC2103", 0x0004FF11, 32 * KIB, 8 * KIB, false},
    {"LPC2131", 0x0002FF01, 32 * KIB, 8 * KIB, false},
    {"LPC2132", 0x0002FF11, 64 * KIB, 16 * KIB, false},
    {"LPC2134", 0x0002FF12, 128 * KIB, 16 * KIB, false},
    {"LPC2136", 0x0002FF23, 256 * KIB, 32 * KIB, false},
    {"LPC2138", 0x0002FF25, 500 * KIB, 32 * KIB, false},
    {"LPC2141", 0x0402FF01, 32 * KIB, 8 * KIB, false},
    {"LPC2142", 0x0402FF11, 64 * KIB, 16 * KIB, false},
    {"LPC2144", 0x0402FF12, 128 * KIB, 16 * KIB, false},
    {"LPC2146", 0x0402FF23, 256 * KIB, 32 * KIB, false},
    {"LPC2148", 0x0402FF25, 500 * KIB, 32 * KIB, false},
    {"LPC2364", 0x1600F902, 128 * KIB, 8 * KIB, false},
    {"LPC2365", 0x1600E823, 256 * KIB, 32 * KIB, false},
    {"LPC2366", 0x1600F923, 256 * KIB, 32 * KIB, false},
    {"LPC2367", 0x1600E825, 504 * KIB, 32 * KIB, false},
    {"LPC2368", 0x1600F925, 504 * KIB, 32 * KIB, false},
    {"LPC2377", 0x1700E825, 504 * KIB, 32 * KIB, false},
    {"LPC2378", 0x1700FD25, 504 * KIB, 32 * KIB, false},
    {"LPC2387", 0x1800F935, 504 * KIB, 64 * KIB, false},
    {"LPC2388", 0x1800FF35, 504 * KIB, 64 * KIB, false},
};

} // namespace

// Linear scan; the pointer refers to the static table, so it stays valid for the whole program.
const LPC_PART *LPC_PART_TABLE::find(uint32_t part_id)
{
    for (const LPC_PART &part : PARTS)
        if (part.part_id == part_id)
            return &part;
    return nullptr;
}

uint32_t LPC_PART_TABLE::sector_start(const LPC_PART &part, int sector)
{
    const auto index = static_cast<uint32_t>(sector);
    if (part.uniform_8k)
        return index * UNIFORM_SECTOR;
    // The limits use <= because the first sector of the next band still starts where this formula
    // puts it: sector 8 gives 8 * 4 KiB = 0x8000, which equals LOW_SMALL_END.
    if (sector <= LOW_SMALL_SECTORS)
        return index * SMALL_SECTOR;
    if (sector <= LOW_SMALL_SECTORS + LARGE_SECTORS)
        return LOW_SMALL_END + (index - LOW_SMALL_SECTORS) * LARGE_SECTOR;
    return LARGE_END + (index - LOW_SMALL_SECTORS - LARGE_SECTORS) * SMALL_SECTOR;
}

uint32_t LPC_PART_TABLE::sector_size(const LPC_PART &part, int sector)
{
    return sector_start(part, sector + 1) - sector_start(part, sector);
}

// Counts the sectors that start below the flash size: a 500 KiB part (0x7D000) gets sectors 0 to
// 26, the last five being 4 KiB from 0x78000.
int LPC_PART_TABLE::sector_count(const LPC_PART &part)
{
    int count = 0;
    while (sector_start(part, count) < part.flash_size)
        ++count;
    return count;
}

// Returns the last sector whose successor starts above the address, so 0x8000 gives sector 8, not
// 7.
int LPC_PART_TABLE::sector_of(const LPC_PART &part, uint32_t address)
{
    int sector = 0;
    while (sector_start(part, sector + 1) <= address)
        ++sector;
    return sector;
}

} // namespace bootprog
