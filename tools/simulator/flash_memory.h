// FLASH_MEMORY: the simulated part's dual-bank flash and a small RAM. Flash behaves like the
// real cells: programming can only clear bits (so data written over unerased flash reads back
// as the AND of old and new), and only an erase brings bytes back to 0xFF, one whole sector
// at a time. Single-threaded: owned by the simulator's event loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FLASH_MEMORY {
public:
    static constexpr uint32_t FLASH_BASE = 0x08000000;
    static constexpr uint32_t BANK_SIZE = 0x100000;
    static constexpr uint32_t FLASH_SIZE = 2 * BANK_SIZE;
    static constexpr uint32_t RAM_BASE = 0x20000000;
    static constexpr uint32_t RAM_SIZE = 0x20000;

    struct SECTOR {
        uint32_t address;
        uint32_t size;
    };

    // The sector layout follows the product ID: the parts whose sectors the client knows
    // (0x450, 0x483) and every unknown ID get uniform 128 KiB sectors numbered from the
    // start of bank 0 through bank 1; 0x413 gets the mixed 16/64/128 KiB layout per bank.
    explicit FLASH_MEMORY(uint16_t product_id);

    // Whether [address, address + length) lies wholly in flash or wholly in RAM.
    bool readable(uint32_t address, uint32_t length) const;
    static bool in_flash(uint32_t address, uint32_t length);

    // Copies length bytes; the range must be readable().
    void read(uint32_t address, uint8_t *out, uint32_t length) const;
    // Flash cells only lose bits; RAM takes the bytes as they are. The range must be readable().
    void program(uint32_t address, const uint8_t *data, uint32_t length);

    // A worn cell for fault injection: the flash byte at this address never programs (it
    // keeps whatever it holds), so a verification that reads it back fails.
    void set_stuck_byte(uint32_t address) { stuck_address_ = address; }

    const std::vector<SECTOR> &sectors() const { return sectors_; }
    // False when the number is not a sector of this part.
    bool erase_sector(uint32_t number);
    void erase_bank(int bank);
    void erase_all();

    // Raw image: bank 0 then bank 1, FLASH_SIZE bytes. A shorter file fills the start and
    // leaves the rest erased. Intel HEX files (first character ':') are accepted too.
    bool load(const std::string &path, std::string &error);
    bool dump(const std::string &path, std::string &error) const;

    // The version text behind the first "KVXFW:" marker in flash (printable characters up to
    // the first other byte, at most 32), or empty when there is none.
    std::string firmware_version() const;


private:
    std::vector<uint8_t> flash_ = std::vector<uint8_t>(FLASH_SIZE, 0xFF);
    std::vector<uint8_t> ram_ = std::vector<uint8_t>(RAM_SIZE, 0x00);
    std::vector<SECTOR> sectors_;
    uint32_t stuck_address_ = 0; // 0 = none (never a flash address)

    uint8_t *cell(uint32_t address);
    const uint8_t *cell(uint32_t address) const;
};
