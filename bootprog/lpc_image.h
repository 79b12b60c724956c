// LPC_IMAGE: the flash image an Intel HEX file describes for an LPC2000 part, whose flash starts
// at address 0. It keeps which 256-byte pages the file sets; bytes the file does not set read as
// erased (0xFF). Records without an extended address record lie in the first 64 KiB, as the
// format defines. The loader needs no port, so it runs on a file alone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "serflash/call_context.h"

namespace bootprog {

class LPC_IMAGE {
public:
    // The largest user flash of the family.
    static constexpr uint32_t CAPACITY = 512 * 1024;
    static constexpr uint32_t PAGE_SIZE = 256;
    // The eight exception vectors the boot loader sums; the word at 0x14 makes the sum zero.
    static constexpr uint32_t VECTOR_WORDS = 8;
    static constexpr uint32_t CHECKSUM_OFFSET = 0x14;

    // False when memory is short.
    bool allocate();

    // Reads the file, taking only the records of the named section when section is not null.
    // Every failure has emitted its level-1 message.
    serflash::OUTCOME read_file(const char *path, const char *section);

    bool page_present(uint32_t page) const { return present_[page]; }
    bool empty() const { return end_address_ == 0; }
    // One past the highest byte the file sets.
    uint32_t end_address() const { return end_address_; }
    uint32_t present_bytes() const;
    const uint8_t *data() const { return data_.get(); }

    // Makes the vector words sum to zero, as the boot loader requires to start the code, when
    // the file sets the vector table; the checksum written, or false when it does not.
    bool patch_vector_checksum(uint32_t &checksum);

private:
    std::unique_ptr<uint8_t[]> data_;
    std::vector<bool> present_;
    uint32_t end_address_ = 0;

    void store(uint32_t address, const uint8_t *bytes, uint32_t count);
};

} // namespace bootprog
