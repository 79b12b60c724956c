// The flash layout table against the reference manuals: where units start, how big they are,
// how the bootloader numbers them, and where flash ends.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "serflash/flash_layout.h"

using serflash::FLASH_LAYOUT;

namespace {

struct UNIT_CASE {
    uint16_t product_id;
    uint32_t address;
    uint16_t number;
    uint32_t unit_start;
    uint32_t unit_size;
};

const UNIT_CASE UNIT_CASES[] = {
    {0x413, 0x08000000, 0, 0x08000000, 0x4000},    // F4: four 16 KiB sectors first
    {0x413, 0x0800FFFF, 3, 0x0800C000, 0x4000},
    {0x413, 0x08010000, 4, 0x08010000, 0x10000},   // then one of 64 KiB
    {0x413, 0x080E0000, 11, 0x080E0000, 0x20000},  // the last 128 KiB sector
    {0x419, 0x08100000, 12, 0x08100000, 0x4000},   // bank 2 of the 2 MiB F42x/43x
    {0x419, 0x081E0000, 23, 0x081E0000, 0x20000},
    {0x451, 0x08040000, 5, 0x08040000, 0x40000},   // F76x: 32/128/256 KiB sectors
    {0x452, 0x08020000, 5, 0x08020000, 0x20000},   // F72x: 16/64/128 KiB sectors
    {0x411, 0x08020000, 5, 0x08020000, 0x20000},   // F2
    {0x440, 0x08000C00, 3, 0x08000C00, 0x400},     // F0 1 KiB pages
    {0x410, 0x0801FC00, 127, 0x0801FC00, 0x400},   // F1 medium density
    {0x414, 0x08001000, 2, 0x08001000, 0x800},     // F1 high density 2 KiB pages
    {0x467, 0x08040000, 256, 0x08040000, 0x800},   // G0B1: bank 2 numbered from 256
    {0x417, 0x08000180, 3, 0x08000180, 0x80},      // L0 128-byte pages
    {0x416, 0x08000300, 3, 0x08000300, 0x100},     // L1 256-byte pages
    {0x482, 0x08102000, 129, 0x08102000, 0x2000},  // U5 8 KiB pages
    {0x495, 0x08003000, 3, 0x08003000, 0x1000},    // WB 4 KiB pages
    {0x450, 0x08100000, 8, 0x08100000, 0x20000},   // H74x/75x bank 2 starts at sector 8
};

TEST(FLASH_LAYOUT_TABLE, units_match_the_reference_manuals)
{
    for (const UNIT_CASE &row : UNIT_CASES) {
        SCOPED_TRACE(testing::Message() << std::hex << row.product_id << " " << row.address);
        const FLASH_LAYOUT *layout = serflash::find_flash_layout(row.product_id);
        ASSERT_NE(layout, nullptr);
        FLASH_LAYOUT::UNIT unit;
        ASSERT_TRUE(layout->unit_at(row.address, unit));
        EXPECT_EQ(unit.number, row.number);
        EXPECT_EQ(unit.address, row.unit_start);
        EXPECT_EQ(unit.size, row.unit_size);
    }
}

TEST(FLASH_LAYOUT_TABLE, flash_ends_where_the_part_ends)
{
    const struct {
        uint16_t product_id;
        uint32_t end;
    } ENDS[] = {{0x444, 0x08008000}, {0x413, 0x08100000}, {0x419, 0x08200000}, {0x423, 0x08040000},
                {0x458, 0x08020000}, {0x463, 0x08180000}, {0x449, 0x08100000}, {0x447, 0x08030000},
                {0x436, 0x08060000}, {0x497, 0x08040000}, {0x483, 0x08100000}, {0x481, 0x08400000}};
    for (const auto &row : ENDS) {
        SCOPED_TRACE(testing::Message() << std::hex << row.product_id);
        const FLASH_LAYOUT *layout = serflash::find_flash_layout(row.product_id);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->flash_end(), row.end);
        FLASH_LAYOUT::UNIT unit;
        EXPECT_TRUE(layout->unit_at(row.end - 1, unit));
        EXPECT_EQ(unit.address + unit.size, row.end);
        EXPECT_FALSE(layout->unit_at(row.end, unit));
    }
}

// Every row: units tile the flash without gaps, numbers are unique, and the erase commands
// follow the bootloaders (F1: legacy Erase only; L0 and L1: no global erase).
TEST(FLASH_LAYOUT_TABLE, every_layout_tiles_its_flash)
{
    int count = 0;
    const FLASH_LAYOUT *layouts = serflash::flash_layouts(count);
    std::set<std::string> families;
    std::set<uint16_t> ids;
    for (int row = 0; row < count; ++row) {
        const FLASH_LAYOUT &layout = layouts[row];
        SCOPED_TRACE(testing::Message() << std::hex << layout.product_id);
        EXPECT_TRUE(ids.insert(layout.product_id).second) << "listed twice";
        families.insert(layout.family);
        uint32_t next = 0x08000000;
        std::set<uint16_t> numbers;
        for (int index = 0; index < layout.unit_count(); ++index) {
            const FLASH_LAYOUT::UNIT unit = layout.unit(index);
            EXPECT_EQ(unit.address, next);
            EXPECT_TRUE(numbers.insert(unit.number).second);
            next += unit.size;
        }
        EXPECT_EQ(next, layout.flash_end());
        const std::string family = layout.family;
        EXPECT_EQ(layout.erase_command == serflash::ERASE_COMMAND::LEGACY, family == "F1");
        EXPECT_EQ(layout.mass_erase, family != "L0" && family != "L1");
    }
    EXPECT_EQ(families, (std::set<std::string>{"F0", "F1", "F2", "F3", "F4", "F7", "G0", "G4", "L0", "L1", "L4", "L5",
                                               "U5", "WB", "WL", "H7"}));
}

} // namespace
