/*
 * Models one LPC2000 part chosen by name from a fixed table. User flash starts at address 0 and
 * local RAM at RAM_BASE, both sized from the table entry. The constructor builds the sector map
 * once, and sectors are then addressed by their index in it. Programming ANDs bytes into flash and
 * only erase_sector sets them back to 0xFF, while write_ram and load copy bytes directly.
 * valid_user_code computes the vector checksum that the ISP Go command tests before it starts user
 * code.
 */
#include "tools/simulator/lpc_flash.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/simulator/flash_contents.h"
#include "tools/simulator/hex_image.h"

namespace {

constexpr uint32_t KIB = 1024;
constexpr uint32_t SMALL_SECTOR = 4 * KIB;
constexpr uint32_t LARGE_SECTOR = 32 * KIB;
// Eight small sectors, then large ones up to this address, then small ones again.
constexpr uint32_t LOW_SMALL_END = 8 * SMALL_SECTOR;
// From 0x8000 to 0x78000 this is fourteen 32 KiB sectors.
constexpr uint32_t LARGE_END = 0x78000;

// Part IDs and sizes as the family user manuals list them.
constexpr LPC_PART PARTS[] = {
    {"LPC2103", 0x0004FF11, 32 * KIB, 8 * KIB},
    {"LPC2132", 0x0002FF11, 64 * KIB, 16 * KIB},
    {"LPC2138", 0x0002FF25, 500 * KIB, 32 * KIB},
    {"LPC2148", 0x0402FF25, 500 * KIB, 32 * KIB},
    {"LPC2368", 0x1600F925, 504 * KIB, 32 * KIB},
    {"LPC2378", 0x1700FD25, 504 * KIB, 32 * KIB},
};

} // namespace

const LPC_PART *LPC_FLASH::find_part(const std::string &name) {
    for (const LPC_PART &part : PARTS)
        if (name == part.name)
            return &part;
    return nullptr;
}

std::string LPC_FLASH::part_names() {
    std::string names;
    for (const LPC_PART &part : PARTS)
        names += (names.empty() ? "" : ", ") + std::string(part.name);
    return names;
}

LPC_FLASH::LPC_FLASH(const LPC_PART &part)
    : part_(part), flash_(part.flash_size, 0xFF), ram_(part.ram_size, 0x00) {
    // For a 500 KiB part: 8 small sectors up to 0x8000, 14 large ones up to 0x78000, then 5 small
    // ones up to 0x7D000, 27 in all. A 64 KiB part gets 8 small sectors and a single large one.
    for (uint32_t address = 0; address < part.flash_size;) {
        bool large = address >= LOW_SMALL_END && address < LARGE_END;
        uint32_t size = large ? LARGE_SECTOR : SMALL_SECTOR;
        sectors_.push_back({address, size});
        address += size;
    }
}

bool LPC_FLASH::in_flash(uint32_t address, uint32_t length) const {
    // Flash starts at address 0, so only the wrap-free size test is needed.
    return length <= flash_.size() && address <= flash_.size() - length;
}

bool LPC_FLASH::in_ram(uint32_t address, uint32_t length) const {
    return address >= RAM_BASE && length <= ram_.size() && address - RAM_BASE <= ram_.size() - length;
}

// Linear search. Addresses past the last sector, RAM among them, give -1.
int LPC_FLASH::sector_of(uint32_t address) const {
    for (size_t i = 0; i < sectors_.size(); ++i)
        if (address >= sectors_[i].address && address - sectors_[i].address < sectors_[i].size)
            return static_cast<int>(i);
    return -1;
}

const uint8_t *LPC_FLASH::cell(uint32_t address) const {
    // Any address at or above RAM_BASE is read from RAM; anything below it is used directly as a
    // flash offset.
    if (address >= RAM_BASE)
        return ram_.data() + (address - RAM_BASE);
    return flash_.data() + address;
}

void LPC_FLASH::read(uint32_t address, uint8_t *out, uint32_t length) const {
    if (length > 0)
        std::memcpy(out, cell(address), length);
}

void LPC_FLASH::write_ram(uint32_t address, const uint8_t *data, uint32_t length) {
    if (length > 0)
        std::memcpy(ram_.data() + (address - RAM_BASE), data, length);
}

void LPC_FLASH::program(uint32_t address, const uint8_t *data, uint32_t length) {
    // Each byte is ANDed with what is there, so only a prior erase lets new data read back
    // unchanged.
    for (uint32_t i = 0; i < length; ++i)
        flash_[address + i] &= data[i];
}

void LPC_FLASH::erase_sector(int number) {
    // number indexes sectors_ directly and must be a valid sector index.
    const SECTOR &sector = sectors_[static_cast<size_t>(number)];
    std::fill_n(flash_.begin() + sector.address, sector.size, 0xFF);
}

// Reports the absolute address of the first byte that is not 0xFF, not an offset within the
// sector.
bool LPC_FLASH::sector_blank(int number, uint32_t &first_dirty) const {
    const SECTOR &sector = sectors_[static_cast<size_t>(number)];
    for (uint32_t i = 0; i < sector.size; ++i) {
        if (flash_[sector.address + i] != 0xFF) {
            first_dirty = sector.address + i;
            return false;
        }
    }
    return true;
}

bool LPC_FLASH::valid_user_code() const {
    uint32_t sum = 0;
    // The words are read in host byte order and added modulo 2^32. For the sum to be zero, one
    // vector word must hold the two's complement of the other seven. A flash smaller than 32 bytes
    // contributes only its whole words.
    for (uint32_t word = 0; word < VECTOR_WORDS && (word + 1) * 4 <= flash_.size(); ++word) {
        uint32_t value = 0;
        std::memcpy(&value, flash_.data() + word * 4, 4);
        sum += value;
    }
    return sum == 0;
}

bool LPC_FLASH::load(const std::string &path, std::string &error) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // A first byte of ':' selects the HEX path, as in FLASH_MEMORY::load.
    int first = std::fgetc(file);
    if (first == ':') {
        std::fclose(file);
        return HEX_IMAGE::read(
            path,
            [this](uint32_t address, const uint8_t *data, size_t length, std::string &why) {
                if (!in_flash(address, static_cast<uint32_t>(length))) {
                    why = "data outside the flash";
                    return false;
                }
                // HEX data is copied over the current contents, not ANDed.
                std::memcpy(flash_.data() + address, data, length);
                return true;
            },
            error);
    }
    // Rewinding restores the byte already read; whatever the file does not cover is set to erased.
    std::rewind(file);
    size_t count = std::fread(flash_.data(), 1, flash_.size(), file);
    std::fclose(file);
    std::fill(flash_.begin() + static_cast<std::ptrdiff_t>(count), flash_.end(), 0xFF);
    return true;
}

bool LPC_FLASH::dump(const std::string &path, std::string &error) const {
    // flash_ is exactly the part's user flash size, so the image has that length.
    return dump_flash(flash_, path, error);
}

std::string LPC_FLASH::firmware_version() const {
    return firmware_version_in(flash_);
}
