/*
 * Runs the write, read-back and start steps of a transfer over a BOOTLOADER. transfer_image calls
 * write_banks for every present bank, then, for WRITEREAD and READ only, verify_banks, then the
 * jump. The written[] flags set by write_banks are the only state passed between the two steps.
 * They decide which banks get read back. Progress goes out through call_context(): block_done once
 * per block, and percentages from transfer_percentage.
 */
#include "serflash/block_transfer.h"

#include <cstring>
#include <memory>
#include <new>

namespace serflash {

namespace {

// PASSED lets the jump go ahead, EXCHANGE_ENDED ends the call as FINISHED, and FAILED ends it as
// ABORTED.
enum class VERIFICATION { PASSED, EXCHANGE_ENDED, FAILED };

struct READ_BACK {
    // One buffer per bank, indexed like image.bank, released by unique_ptr on every return path.
    std::unique_ptr<uint8_t[]> buffer[2];
};

// Writes every block of the present banks (READ only walks over them, so that a caller counting
// blocks sees the same total); written[] tells which banks verification covers.
bool write_banks(BOOTLOADER &bootloader, const HEX_IMAGE &image, bool read_only, bool (&written)[2])
{
    CALL_CONTEXT &call = call_context();
    for (int index = 0; index < 2; ++index) {
        const ImageBank &bank = image.bank[index];
        if (!bank.present)
            continue;
        if (!read_only)
            call.message(SERFLASH_MSG_INFO, "Uploading bank %d data...\r\n", index);
        for (int block = 0; block < bank.block_count; ++block) {
            // Masking the address with BANK_SIZE - 1 below gives the block's offset inside the
            // bank's data array.
            const uint32_t address = bank.low_address + static_cast<uint32_t>(block) * BLOCK_SIZE;
            if (!read_only &&
                !bootloader.write_memory(address, bank.data.get() + (address & (BANK_SIZE - 1)),
                                         transfer_percentage(block, bank.block_count)))
                return false;
            // This also runs in read-only mode, so the block count matches a real write.
            call.block_done();
        }
        // Set even when nothing was written, so READ verifies every present bank.
        written[index] = true;
        if (!read_only)
            call.message(SERFLASH_MSG_INFO, "\nBank %d data successfully uploaded\r\n", index);
    }
    return true;
}

bool read_region(BOOTLOADER &bootloader, const REGION &region, uint8_t *buffer)
{
    for (int block = 0; block < region.block_count; ++block) {
        const uint32_t offset = static_cast<uint32_t>(block) * BLOCK_SIZE;
        if (!bootloader.read_memory(region.start + offset, buffer + offset,
                                    transfer_percentage(block, region.block_count)))
            return false;
    }
    return true;
}

void report_first_difference(uint32_t start, const uint8_t *read, const uint8_t *expected)
{
    uint32_t offset = 0;
    // Only called after memcmp found a difference, so the scan stops inside the compared range.
    while (read[offset] == expected[offset])
        ++offset;
    call_context().message(SERFLASH_MSG_ERROR, "First difference at 0x%08X: read 0x%02X, expected 0x%02X\r\n",
                           start + offset, read[offset], expected[offset]);
}

// Reads back and compares the written banks. The read-back buffers are all obtained before the
// first read, so a shortage shows before any time is spent.
// FAILED covers a shortage of memory and a difference: both take the exit path.
VERIFICATION verify_banks(BOOTLOADER &bootloader, const HEX_IMAGE &image, const bool (&written)[2])
{
    CALL_CONTEXT &call = call_context();
    READ_BACK read_back;
    for (int index = 0; index < 2; ++index) {
        if (!written[index])
            continue;
        // The trailing () zero-fills the buffer, and nothrow turns a shortage into a null test
        // instead of an exception.
        read_back.buffer[index].reset(new (std::nothrow) uint8_t[BANK_SIZE]());
        if (!read_back.buffer[index]) {
            call.message(SERFLASH_MSG_ERROR, "\nOut of memory.  Terminating...\r\n");
            return VERIFICATION::FAILED;
        }
    }
    for (int index = 0; index < 2; ++index) {
        if (!written[index])
            continue;
        const REGION &region = image.region[index];
        call.message(SERFLASH_MSG_INFO, "Verifying bank %d data...\r\n", index);
        // read_memory has already reported a failed exchange and set the failure flag.
        if (!read_region(bootloader, region, read_back.buffer[index].get()))
            return VERIFICATION::EXCHANGE_ENDED;
        call.message(SERFLASH_MSG_DONE, "\nBank %d data successfully downloaded\r\n", index);
        const uint8_t *expected = image.bank[index].data.get() + (region.start & (BANK_SIZE - 1));
        if (std::memcmp(expected, read_back.buffer[index].get(), region.block_count * BLOCK_SIZE) != 0) {
            report_first_difference(region.start, read_back.buffer[index].get(), expected);
            call.message(SERFLASH_MSG_ERROR, "Verification for bank %d failed, terminating...\r\n", index);
            return VERIFICATION::FAILED;
        }
        call.message(SERFLASH_MSG_INFO, "Bank %d data successfully verified\r\n", index);
        // Releases the bank's buffer as soon as it has passed, rather than at return.
        read_back.buffer[index].reset();
    }
    return VERIFICATION::PASSED;
}

} // namespace

int transfer_percentage(int index, int count)
{
    // Single-precision quotient, scaled in double and truncated: index 0 of 3 gives 0.33333334f,
    // then 33.333334, then 33. The last block, index 2 of 3, gives 100.
    const float quotient = static_cast<float>(index + 1) / static_cast<float>(count);
    return static_cast<int>(quotient * 100.0);
}

OUTCOME transfer_image(BOOTLOADER &bootloader, const HEX_IMAGE &image, const CALL_ARGUMENTS &arguments)
{
    bool written[2] = {};
    // A failed write ends as FINISHED, without verification or jump; the bootloader calls have
    // already reported it.
    if (!write_banks(bootloader, image, arguments.read_only, written))
        return OUTCOME::FINISHED;
    if (arguments.command == COMMAND::WRITEREAD || arguments.command == COMMAND::READ) {
        const VERIFICATION verification = verify_banks(bootloader, image, written);
        if (verification == VERIFICATION::FAILED)
            return OUTCOME::ABORTED;
        if (verification == VERIFICATION::EXCHANGE_ENDED)
            return OUTCOME::FINISHED;
    }
    // A start address of 0xFFFFFFFF means none, so no Go is sent; go reports its own failure.
    if (arguments.has_start_address())
        bootloader.go(arguments.start_address);
    return OUTCOME::FINISHED;
}

} // namespace serflash
