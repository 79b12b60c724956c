// LPC_FLASH: the flash and on-chip RAM of a simulated NXP LPC2000 part. The flash behaves like
// NOR cells: programming only clears bits and only a sector erase brings bytes back to 0xFF.
// The sector layout is the family's: eight 4 KiB sectors, then 32 KiB sectors, then 4 KiB
// sectors again up to the boot block, which is not user flash and is not simulated (UM10161,
// UM10120, UM10139, UM10211, "Flash memory programming firmware"). Single-threaded: owned by
// the simulator's event loop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LPC_PART {
    const char *name;
    uint32_t part_id;
    uint32_t flash_size; // user flash, boot block excluded
    uint32_t ram_size;   // local SRAM at 0x40000000
};

class LPC_FLASH {
public:
    static constexpr uint32_t RAM_BASE = 0x40000000;
    // The vector words the boot loader sums for the valid-user-code check.
    static constexpr uint32_t VECTOR_WORDS = 8;

    struct SECTOR {
        uint32_t address;
        uint32_t size;
    };

    // The part named (for example "LPC2138"); null when unknown.
    static const LPC_PART *find_part(const std::string &name);
    static std::string part_names();

    explicit LPC_FLASH(const LPC_PART &part);

    const LPC_PART &part() const { return part_; }
    const std::vector<SECTOR> &sectors() const { return sectors_; }

    bool in_flash(uint32_t address, uint32_t length) const;
    bool in_ram(uint32_t address, uint32_t length) const;
    // The sector holding the address, or -1.
    int sector_of(uint32_t address) const;

    // The range must lie wholly in flash or wholly in RAM.
    void read(uint32_t address, uint8_t *out, uint32_t length) const;
    void write_ram(uint32_t address, const uint8_t *data, uint32_t length);
    // Flash cells only lose bits.
    void program(uint32_t address, const uint8_t *data, uint32_t length);
    void erase_sector(int number);
    bool sector_blank(int number, uint32_t &first_dirty) const;

    // Whether the eight vector words sum to zero, as the boot loader demands before it starts
    // the user program.
    bool valid_user_code() const;

    // An Intel HEX file (first character ':') or a raw image from address 0.
    bool load(const std::string &path, std::string &error);
    // The user flash as a raw image.
    bool dump(const std::string &path, std::string &error) const;
    // The version behind the first "KVXFW:" marker, or empty.
    std::string firmware_version() const;

private:
    const LPC_PART &part_;
    std::vector<SECTOR> sectors_;
    std::vector<uint8_t> flash_;
    std::vector<uint8_t> ram_;

    const uint8_t *cell(uint32_t address) const;
};
