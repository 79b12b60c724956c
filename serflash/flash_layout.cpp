#include "serflash/flash_layout.h"

namespace serflash {

namespace {

constexpr uint32_t KIB = 1024;
constexpr uint32_t FLASH_START = 0x08000000;

constexpr FLASH_LAYOUT pages(uint16_t id, const char *family, uint32_t size, uint32_t page_size)
{
    FLASH_LAYOUT layout;
    layout.product_id = id;
    layout.family = family;
    layout.flash_size = size;
    layout.runs[0] = {static_cast<uint16_t>(size / page_size), page_size, 0};
    return layout;
}

// F1 bootloaders list only the legacy Erase command.
constexpr FLASH_LAYOUT legacy_pages(uint16_t id, uint32_t size, uint32_t page_size)
{
    FLASH_LAYOUT layout = pages(id, "F1", size, page_size);
    layout.erase_command = ERASE_COMMAND::LEGACY;
    return layout;
}

// L0 and L1 bootloaders refuse the global erase: every page has to be named.
constexpr FLASH_LAYOUT pages_only(uint16_t id, const char *family, uint32_t size, uint32_t page_size)
{
    FLASH_LAYOUT layout = pages(id, family, size, page_size);
    layout.mass_erase = false;
    return layout;
}

// Two banks of pages where bank 2's numbers start at first_of_bank_2, leaving a gap.
constexpr FLASH_LAYOUT two_banks_of_pages(uint16_t id, const char *family, uint32_t size, uint32_t page_size,
                                          uint16_t first_of_bank_2)
{
    FLASH_LAYOUT layout = pages(id, family, size, page_size);
    const auto per_bank = static_cast<uint16_t>(size / 2 / page_size);
    layout.runs[0] = {per_bank, page_size, 0};
    layout.runs[1] = {per_bank, page_size, first_of_bank_2};
    return layout;
}

// The F2/F4 sector scheme: four of 16 KiB, one of 64 KiB, then 128 KiB sectors (the F7 parts
// with large sectors double every size). A dual-bank part repeats it in bank 2, numbered on.
constexpr FLASH_LAYOUT sectors(uint16_t id, const char *family, uint32_t small, int large_count, bool dual_bank)
{
    FLASH_LAYOUT layout;
    layout.product_id = id;
    layout.family = family;
    const auto large = static_cast<uint16_t>(large_count);
    const uint32_t bank_size = 4 * small + 4 * small + large * 8 * small;
    layout.flash_size = dual_bank ? 2 * bank_size : bank_size;
    layout.runs[0] = {4, small, 0};
    layout.runs[1] = {1, 4 * small, 4};
    layout.runs[2] = {large, 8 * small, 5};
    if (dual_bank) {
        const auto next = static_cast<uint16_t>(5 + large);
        layout.runs[3] = {4, small, next};
        layout.runs[4] = {1, 4 * small, static_cast<uint16_t>(next + 4)};
        layout.runs[5] = {large, 8 * small, static_cast<uint16_t>(next + 5)};
    }
    return layout;
}

constexpr FLASH_LAYOUT LAYOUTS[] = {
    // F0: RM0091 (STM32F0x1/F0x2/F0x8), RM0360 (STM32F030/F070).
    pages(0x444, "F0", 32 * KIB, 1 * KIB),
    pages(0x445, "F0", 32 * KIB, 1 * KIB),
    pages(0x440, "F0", 64 * KIB, 1 * KIB),
    pages(0x448, "F0", 128 * KIB, 2 * KIB),
    pages(0x442, "F0", 256 * KIB, 2 * KIB),
    // F1: RM0008 (low-, medium-, high-density, connectivity line), RM0041 (value line).
    // AN2606: these bootloaders offer the Erase command (0x43) only.
    legacy_pages(0x412, 32 * KIB, 1 * KIB),
    legacy_pages(0x410, 128 * KIB, 1 * KIB),
    legacy_pages(0x414, 512 * KIB, 2 * KIB),
    legacy_pages(0x418, 256 * KIB, 2 * KIB),
    legacy_pages(0x420, 128 * KIB, 1 * KIB),
    legacy_pages(0x428, 512 * KIB, 2 * KIB),
    // F2: RM0033.
    sectors(0x411, "F2", 16 * KIB, 7, false),
    // F3: RM0316 (F302xB-E, F303xB-E, F358, F398), RM0365 (F302x6/8), RM0366 (F301, F318),
    // RM0313 (F37x), RM0364 (F334, F303x6/8, F328).
    pages(0x422, "F3", 256 * KIB, 2 * KIB),
    pages(0x432, "F3", 256 * KIB, 2 * KIB),
    pages(0x438, "F3", 64 * KIB, 2 * KIB),
    pages(0x439, "F3", 64 * KIB, 2 * KIB),
    pages(0x446, "F3", 512 * KIB, 2 * KIB),
    // F4: RM0090 (F405/407/415/417, F42x/43x), RM0368 (F401), RM0383 (F411), RM0401 (F410),
    // RM0402 (F412), RM0390 (F446), RM0386 (F469/479), RM0430 (F413/423).
    sectors(0x413, "F4", 16 * KIB, 7, false),
    sectors(0x419, "F4", 16 * KIB, 7, true),
    sectors(0x423, "F4", 16 * KIB, 1, false),
    sectors(0x433, "F4", 16 * KIB, 3, false),
    sectors(0x458, "F4", 16 * KIB, 0, false),
    sectors(0x431, "F4", 16 * KIB, 3, false),
    sectors(0x441, "F4", 16 * KIB, 7, false),
    sectors(0x421, "F4", 16 * KIB, 3, false),
    sectors(0x434, "F4", 16 * KIB, 7, true),
    sectors(0x463, "F4", 16 * KIB, 11, false),
    // F7: RM0385 (F74x/75x), RM0410 (F76x/77x, single-bank mode), RM0431 (F72x/73x).
    sectors(0x449, "F7", 32 * KIB, 3, false),
    sectors(0x451, "F7", 32 * KIB, 7, false),
    sectors(0x452, "F7", 16 * KIB, 3, false),
    // G0: RM0444 (G0x1), RM0454 (G0x0); bank 2 of the G0B/G0C parts starts at page 256.
    pages(0x466, "G0", 64 * KIB, 2 * KIB),
    pages(0x456, "G0", 64 * KIB, 2 * KIB),
    pages(0x460, "G0", 128 * KIB, 2 * KIB),
    two_banks_of_pages(0x467, "G0", 512 * KIB, 2 * KIB, 256),
    // G4: RM0440 (category 3 in its default dual-bank mode, pages numbered through both banks).
    pages(0x468, "G4", 128 * KIB, 2 * KIB),
    pages(0x469, "G4", 512 * KIB, 2 * KIB),
    pages(0x479, "G4", 512 * KIB, 2 * KIB),
    // L0: RM0451 (L010/011/021), RM0377 (L0x1), RM0367 (L0x2), RM0376 (L0x3).
    pages_only(0x457, "L0", 16 * KIB, 128),
    pages_only(0x425, "L0", 32 * KIB, 128),
    pages_only(0x417, "L0", 64 * KIB, 128),
    pages_only(0x447, "L0", 192 * KIB, 128),
    // L1: RM0038 (categories 1 to 6).
    pages_only(0x416, "L1", 128 * KIB, 256),
    pages_only(0x429, "L1", 128 * KIB, 256),
    pages_only(0x427, "L1", 256 * KIB, 256),
    pages_only(0x436, "L1", 384 * KIB, 256),
    pages_only(0x437, "L1", 512 * KIB, 256),
    // L4: RM0394 (L41x to L46x), RM0351 (L47x to L4Ax), RM0432 (L4R/L4S, L4P/L4Q, dual-bank mode).
    pages(0x464, "L4", 128 * KIB, 2 * KIB),
    pages(0x435, "L4", 256 * KIB, 2 * KIB),
    pages(0x462, "L4", 512 * KIB, 2 * KIB),
    pages(0x415, "L4", 1024 * KIB, 2 * KIB),
    pages(0x461, "L4", 1024 * KIB, 2 * KIB),
    pages(0x471, "L4", 1024 * KIB, 4 * KIB),
    pages(0x470, "L4", 2048 * KIB, 4 * KIB),
    // L5: RM0438 (dual-bank mode).
    pages(0x472, "L5", 512 * KIB, 2 * KIB),
    // U5: RM0456.
    pages(0x455, "U5", 512 * KIB, 8 * KIB),
    pages(0x482, "U5", 2048 * KIB, 8 * KIB),
    pages(0x481, "U5", 4096 * KIB, 8 * KIB),
    // WB: RM0434 (WB55/WB35), RM0471 (WB50/WB30).
    pages(0x495, "WB", 1024 * KIB, 4 * KIB),
    pages(0x496, "WB", 512 * KIB, 4 * KIB),
    // WL: RM0453 (WL5x), RM0461 (WLEx).
    pages(0x497, "WL", 256 * KIB, 2 * KIB),
    // H7: RM0433 (H742/743/750/753), RM0399 (H745/747/755/757), RM0455 (H7A3/B3/B0),
    // RM0468 (H723/725/730/733/735).
    pages(0x450, "H7", 2048 * KIB, 128 * KIB),
    pages(0x480, "H7", 2048 * KIB, 8 * KIB),
    pages(0x483, "H7", 1024 * KIB, 128 * KIB),
};

} // namespace

uint32_t FLASH_LAYOUT::flash_end() const
{
    return FLASH_START + flash_size;
}

int FLASH_LAYOUT::unit_count() const
{
    int count = 0;
    for (const ERASE_RUN &run : runs)
        count += run.count;
    return count;
}

bool FLASH_LAYOUT::unit_at(uint32_t address, UNIT &unit) const
{
    if (address < FLASH_START || address >= flash_end())
        return false;
    uint32_t run_start = FLASH_START;
    for (const ERASE_RUN &run : runs) {
        const uint32_t run_end = run_start + run.count * run.size;
        if (address < run_end) {
            const uint32_t index = (address - run_start) / run.size;
            unit = {static_cast<uint16_t>(run.first_number + index), run_start + index * run.size, run.size};
            return true;
        }
        run_start = run_end;
    }
    return false;
}

FLASH_LAYOUT::UNIT FLASH_LAYOUT::unit(int index) const
{
    uint32_t run_start = FLASH_START;
    for (const ERASE_RUN &run : runs) {
        if (index < run.count)
            return {static_cast<uint16_t>(run.first_number + index), run_start + static_cast<uint32_t>(index) * run.size,
                    run.size};
        index -= run.count;
        run_start += run.count * run.size;
    }
    return {};
}

const FLASH_LAYOUT *find_flash_layout(uint16_t product_id)
{
    for (const FLASH_LAYOUT &layout : LAYOUTS)
        if (layout.product_id == product_id)
            return &layout;
    return nullptr;
}

const FLASH_LAYOUT *flash_layouts(int &count)
{
    count = static_cast<int>(sizeof LAYOUTS / sizeof LAYOUTS[0]);
    return LAYOUTS;
}

} // namespace serflash
