// FLASH_MEMORY: the simulated part's flash and a small RAM. Flash behaves like the
// real cells: programming can only clear bits (so data written over unerased flash reads back
// as the AND of old and new), and only an erase brings bytes back to 0xFF, one whole sector
// at a time. Single-threaded: owned by the simulator's event loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "serflash/flash_layout.h"

class FLASH_MEMORY {
public:
    static constexpr uint32_t FLASH_BASE = 0x08000000;
    static constexpr uint32_t BANK_SIZE = 0x100000;
    static constexpr uint32_t FLASH_SIZE = 2 * BANK_SIZE;
    static constexpr uint32_t RAM_BASE = 0x20000000;
    static constexpr uint32_t RAM_SIZE = 0x20000;

    struct SECTOR {
        uint16_t number;
        uint32_t address;
        uint32_t size;
    };

    // The layout follows the product ID: a known part gets its real flash size and its
    // pages or sectors with their bootloader numbers (the ST reference manuals' layouts, as
    // serflash's table holds them); an unknown ID gets two 1 MiB banks of 128 KiB sectors
    // numbered from the start of bank 0 through bank 1.
    explicit FLASH_MEMORY(uint16_t product_id);

    // Whether [address, address + length) lies wholly in the part's flash or wholly in RAM.
    bool readable(uint32_t address, uint32_t length) const;
    bool in_flash(uint32_t address, uint32_t length) const;

    // The part's layout, or null for an unknown ID.
    const serflash::FLASH_LAYOUT *layout() const { return layout_; }

    // Copies length bytes; the range must be readable().
    void read(uint32_t address, uint8_t *out, uint32_t length) const;
    // Flash cells only lose bits; RAM takes the bytes as they are. The range must be readable().
    void program(uint32_t address, const uint8_t *data, uint32_t length);

    // A worn cell for fault injection: the flash byte at this address never programs (it
    // keeps whatever it holds), so a verification that reads it back fails.
    void set_stuck_byte(uint32_t address) { stuck_address_ = address; }

    const std::vector<SECTOR> &sectors() const { return sectors_; }
    bool has_sector(uint32_t number) const;
    // False when the number is not a sector of this part.
    bool erase_sector(uint32_t number);
    void erase_bank(int bank);
    void erase_all();

    // Raw image: bank 0 then bank 1, FLASH_SIZE bytes (more on a part with more flash). A shorter file fills the start and
    // leaves the rest erased. Intel HEX files (first character ':') are accepted too.
    bool load(const std::string &path, std::string &error);
    bool dump(const std::string &path, std::string &error) const;

    // The version text behind the first "KVXFW:" marker in flash (printable characters up to
    // the first other byte, at most 32), or empty when there is none.
    std::string firmware_version() const;


private:
    const serflash::FLASH_LAYOUT *layout_ = nullptr;
    uint32_t flash_size_ = FLASH_SIZE;
    std::vector<uint8_t> flash_;
    std::vector<uint8_t> ram_ = std::vector<uint8_t>(RAM_SIZE, 0x00);
    std::vector<SECTOR> sectors_;
    uint32_t stuck_address_ = 0; // 0 = none (never a flash address)

    const SECTOR *find_sector(uint32_t number) const;
    uint8_t *cell(uint32_t address);
    const uint8_t *cell(uint32_t address) const;
};
