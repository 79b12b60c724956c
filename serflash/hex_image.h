// The flash image an Intel HEX file describes: two 1 MiB banks matching dual-bank STM32 flash
// at 0x08000000, pre-filled with 0xFF so that bytes the file does not set compare as erased.
// The loader needs no port, so it can be run (and fuzzed) on a file alone.
#pragma once

#include <cstdint>
#include <memory>

#include "serflash/call_context.h"

namespace serflash {

inline constexpr uint32_t FLASH_BASE = 0x08000000;
inline constexpr uint32_t BANK_SIZE = 0x100000;
inline constexpr uint32_t FLASH_END = FLASH_BASE + 2 * BANK_SIZE; // one past bank 1
inline constexpr uint32_t BLOCK_SIZE = 256;
inline constexpr uint16_t BLOCKS_PER_BANK = BANK_SIZE / BLOCK_SIZE;
inline constexpr int FILE_PATH_SIZE = 260;

// Splits "path[,section]" into its parts: a comma after the last '/' starts the section name, so a
// comma inside a folder name never does. False when the path does not fit its field.
bool split_file_argument(const char *argument, char (&path)[FILE_PATH_SIZE], const char *&section);

struct ImageBank {
    std::unique_ptr<uint8_t[]> data; // BANK_SIZE bytes
    bool present = false;
    uint32_t low_address = 0; // aligned down to a block once loading has finished
    uint32_t end_address = 0; // one past the highest byte; aligned up once loading has finished
    uint16_t block_count = 0;
};

// A run of blocks to read back and compare.
struct REGION {
    uint32_t start = 0;
    uint16_t block_count = 0;
};

class HEX_IMAGE {
public:
    ImageBank bank[2];
    REGION region[2];

    // Obtains both banks (or keeps those obtained before) filled with 0xFF, nothing present;
    // false when memory is short.
    bool allocate();

    // Reads the file, taking only the records of the named section when section is not null.
    // Every failure has emitted its level-1 message and leaves the file closed.
    OUTCOME read_file(const char *path, const char *section);

    // Aligns the extents of the present banks to whole blocks and sets the verification
    // regions: the banks' own extents, or both whole windows.
    void finish(bool whole_windows);
    void use_whole_windows();

    static uint32_t bank_base(int index) { return FLASH_BASE + static_cast<uint32_t>(index) * BANK_SIZE; }

private:
    void store(uint32_t address, const uint8_t *bytes, uint32_t count);
    void store_in_bank(int index, uint32_t address, const uint8_t *bytes, uint32_t count);
};

} // namespace serflash
