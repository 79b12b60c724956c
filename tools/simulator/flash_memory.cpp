/*
 * Builds the simulated flash and RAM from a product ID's layout and applies the cell rules the
 * header describes. program() ANDs bytes into flash but copies them into RAM, and only
 * erase_sector, erase_bank or erase_all bring flash back to 0xFF. Addresses are absolute: cell()
 * maps each one to a byte in ram_ or flash_ without any bounds check, so callers consult in_flash
 * or readable first. load and dump move the whole flash_ vector, as a raw image or, on load, as
 * Intel HEX through HEX_IMAGE.
 */
#include "tools/simulator/flash_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/simulator/flash_contents.h"
#include "tools/simulator/hex_image.h"

FLASH_MEMORY::FLASH_MEMORY(uint16_t product_id) : layout_(serflash::find_flash_layout(product_id)) {
    if (layout_ == nullptr) {
        // An unknown ID gets sectors of BANK_SIZE / 8 = 128 KiB numbered 0 upward from FLASH_BASE,
        // so 16 sectors cover the two banks.
        for (uint32_t address = FLASH_BASE; address < FLASH_BASE + FLASH_SIZE; address += BANK_SIZE / 8)
            sectors_.push_back({static_cast<uint16_t>(sectors_.size()), address, BANK_SIZE / 8});
    } else {
        // flash_size_ keeps FLASH_SIZE for an unknown ID; here it becomes the part's size, which
        // in_flash and erase_bank then use.
        flash_size_ = layout_->flash_size;
        // Each layout unit keeps its own bootloader number, which need not equal its position in
        // sectors_.
        for (int index = 0; index < layout_->unit_count(); ++index) {
            const serflash::FLASH_LAYOUT::UNIT unit = layout_->unit(index);
            sectors_.push_back({unit.number, unit.address, unit.size});
        }
    }
    // The backing vector is never shorter than FLASH_SIZE, so a smaller part still has 2 MiB of
    // bytes behind it, all starting erased.
    flash_.assign(std::max(flash_size_, FLASH_SIZE), 0xFF);
}

bool FLASH_MEMORY::in_flash(uint32_t address, uint32_t length) const {
    // The test is written as offset <= size - length so nothing can wrap. On a 2 MiB part, offset
    // 0x1FFFF0 with length 0x20 gives 0x1FFFF0 > 0x1FFFE0 and fails.
    return address >= FLASH_BASE && length <= flash_size_ && address - FLASH_BASE <= flash_size_ - length;
}

bool FLASH_MEMORY::readable(uint32_t address, uint32_t length) const {
    if (in_flash(address, length))
        return true;
    // RAM gets the same wrap-free test against RAM_BASE and RAM_SIZE.
    return address >= RAM_BASE && length <= RAM_SIZE && address - RAM_BASE <= RAM_SIZE - length;
}

uint8_t *FLASH_MEMORY::cell(uint32_t address) {
    // Any address at or above RAM_BASE is taken as RAM and anything below it as flash.
    if (address >= RAM_BASE)
        return ram_.data() + (address - RAM_BASE);
    return flash_.data() + (address - FLASH_BASE);
}

const uint8_t *FLASH_MEMORY::cell(uint32_t address) const {
    return const_cast<FLASH_MEMORY *>(this)->cell(address);
}

void FLASH_MEMORY::read(uint32_t address, uint8_t *out, uint32_t length) const {
    if (length > 0)
        std::memcpy(out, cell(address), length);
}

// The pointer is taken before the range test: a range outside flash is copied as RAM, while flash
// bytes are ANDed, so 0xF0 programmed over 0x3C reads back 0x30.
void FLASH_MEMORY::program(uint32_t address, const uint8_t *data, uint32_t length) {
    uint8_t *target = cell(address);
    if (!in_flash(address, length)) {
        std::memcpy(target, data, length);
        return;
    }
    // The stuck address is skipped one byte at a time, so the rest of the range still programs.
    for (uint32_t i = 0; i < length; ++i)
        if (address + i != stuck_address_)
            target[i] &= data[i];
}

// Looks sectors up by their number, not by their index in sectors_.
const FLASH_MEMORY::SECTOR *FLASH_MEMORY::find_sector(uint32_t number) const {
    for (const SECTOR &sector : sectors_)
        if (sector.number == number)
            return &sector;
    return nullptr;
}

bool FLASH_MEMORY::has_sector(uint32_t number) const { return find_sector(number) != nullptr; }

bool FLASH_MEMORY::erase_sector(uint32_t number) {
    const SECTOR *sector = find_sector(number);
    if (sector == nullptr)
        return false;
    std::fill_n(cell(sector->address), sector->size, 0xFF);
    return true;
}

void FLASH_MEMORY::erase_bank(int bank) {
    // A bank is a fixed 1 MiB for an unknown ID and half the part's flash otherwise; bank 1 starts
    // that many bytes into flash_.
    const uint32_t half = layout_ == nullptr ? BANK_SIZE : flash_size_ / 2;
    std::fill_n(flash_.begin() + bank * half, half, 0xFF);
}

void FLASH_MEMORY::erase_all() { std::fill(flash_.begin(), flash_.end(), 0xFF); }

bool FLASH_MEMORY::load(const std::string &path, std::string &error) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // The first byte decides the format: ':' means Intel HEX, anything else a raw image.
    int first = std::fgetc(file);
    if (first == ':') {
        std::fclose(file);
        // HEX data is copied over the current contents, not ANDed, and the first record outside
        // the flash stops the load with an error.
        return HEX_IMAGE::read(
            path,
            [this](uint32_t address, const uint8_t *data, size_t length, std::string &why) {
                if (!in_flash(address, static_cast<uint32_t>(length))) {
                    why = "data outside the flash";
                    return false;
                }
                std::memcpy(cell(address), data, length);
                return true;
            },
            error);
    }
    // Rewinding puts back the byte already read. Bytes past the end of a short file are set to
    // 0xFF, so nothing left over from earlier contents remains.
    std::rewind(file);
    size_t count = std::fread(flash_.data(), 1, flash_.size(), file);
    std::fclose(file);
    std::fill(flash_.begin() + static_cast<std::ptrdiff_t>(count), flash_.end(), 0xFF);
    return true;
}

bool FLASH_MEMORY::dump(const std::string &path, std::string &error) const {
    return dump_flash(flash_, path, error);
}

std::string FLASH_MEMORY::firmware_version() const {
    return firmware_version_in(flash_);
}
