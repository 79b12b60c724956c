/*
 * Drives one boot-loader call; run picks the erase, send or image path from the command. The image
 * path loads and checksum-patches the HEX image, opens the port, and identifies the part through
 * an ISP_CLIENT built on port_ and relay_. It then plans the sectors to erase and the blocks to
 * copy, and either reports the plan, erases and writes (comparing each block for WRITEREAD), or
 * reads back. identify must run before planning, because every planning step reads the part_ it
 * sets. Set-up failures and verification mismatches return ABORTED, other stops return FINISHED,
 * and the call's failure flag is checked before any code is started.
 */
#include "bootprog/lpc_programmer.h"

#include <algorithm>
#include <cstring>

#include "serflash/image_loading.h"
#include "serflash/port_setup.h"

namespace bootprog {

namespace {

using serflash::COMMAND;
using serflash::OUTCOME;

// The boot loader keeps its variables below 0x40000200 and its stack (256 + 32 bytes) at the
// top of RAM; the buffer lies between.
constexpr uint32_t RAM_BUFFER = LPC_PART_TABLE::RAM_BASE + 0x200;
constexpr uint32_t ISP_STACK_SIZE = 256 + 32;
// Kept in descending order: block_size takes the first size that fits in RAM, and image_blocks
// takes the last size that still covers the used pages.
constexpr uint32_t COPY_SIZES[] = {4096, 1024, 512, 256};
constexpr int BOOTLOADER_START_WAIT_MS = 1000;
constexpr int DRAIN_WINDOW_MS = 100;
constexpr int REPLY_PAUSE_MS = 100;
constexpr int REPLY_WINDOW_MS = 100;

serflash::CALL_CONTEXT &call()
{
    return serflash::call_context();
}

} // namespace

OUTCOME LPC_PROGRAMMER::run()
{
    // A zero speed ends the call before any file or port is touched.
    const int speed = serflash::checked_speed(arguments_.call);
    if (speed == 0)
        return OUTCOME::ABORTED;
    switch (arguments_.call.command) {
    case COMMAND::ERASE:
        return run_erase_command(speed);
    case COMMAND::SEND:
        return run_send_command(speed);
    default:
        return run_image_command(speed);
    }
}

OUTCOME LPC_PROGRAMMER::load_image(int speed)
{
    char path[serflash::FILE_PATH_SIZE];
    const char *section = nullptr;
    if (!serflash::split_file_argument(arguments_.call.file_argument, path, section))
        return OUTCOME::ABORTED;
    call().message(BOOTPROG_MSG_INFO, "\n");
    call().message(BOOTPROG_MSG_INFO, "   File: %s\n", path);
    if (section != nullptr)
        call().message(BOOTPROG_MSG_INFO, "Section: %s\n", section);
    call().message(BOOTPROG_MSG_INFO, "   Port: %s\n", arguments_.call.device_path);
    call().message(BOOTPROG_MSG_INFO, "   Baud: %d\n", speed);
    call().message(BOOTPROG_MSG_INFO, "Crystal: %u kHz\n", arguments_.crystal_khz);
    if (!image_.allocate()) {
        call().message(BOOTPROG_MSG_ERROR, "\nOut of memory.  Terminating...\r\n");
        return OUTCOME::ABORTED;
    }
    if (image_.read_file(path, section) == OUTCOME::ABORTED)
        return OUTCOME::ABORTED;
    call().message(BOOTPROG_MSG_INFO, "  Image: %u bytes up to 0x%.08X\n", image_.present_bytes(),
                   image_.end_address());
    // The part starts only code whose vectors sum to zero, so the image gets its checksum word
    // before it is written, and a verification compares against the image so patched.
    uint32_t checksum = 0;
    // Nothing is printed when the file leaves the vector table unset.
    if (image_.patch_vector_checksum(checksum))
        call().message(BOOTPROG_MSG_INFO, "Checksum: 0x%.08X at 0x%.08X (valid user code)\n", checksum,
                       LPC_IMAGE::CHECKSUM_OFFSET);
    if (!arguments_.call.read_only)
        call().message(BOOTPROG_MSG_INFO, "  Erase: %s\n",
                       arguments_.call.masserase ? "all user sectors" : "written sectors only");
    if (arguments_.call.has_start_address())
        call().message(BOOTPROG_MSG_INFO, "  Start: 0x%.08X\n", arguments_.call.start_address);
    call().message(BOOTPROG_MSG_INFO, "\n");
    return OUTCOME::FINISHED;
}

// Opens the port and sends the optional text that makes the firmware enter its boot loader;
// what the firmware answers to it, until the line has been quiet for a moment, is dropped.
OUTCOME LPC_PROGRAMMER::open_port(int speed)
{
    const auto failure_text = arguments_.call.command == COMMAND::ERASE ? LPC_PORT::OPEN_FAILURE_TEXT::PORT_CANNOT_BE_OPENED
                                                                        : LPC_PORT::OPEN_FAILURE_TEXT::COULD_NOT_OPEN;
    if (!port_.open(arguments_.call.device_path, speed, failure_text))
        return OUTCOME::ABORTED;
    const char *text = arguments_.call.pre_sync_text;
    if (text == nullptr)
        return OUTCOME::FINISHED;
    char field[serflash::TEXT_FIELD_SIZE];
    serflash::frame_text_line(text, field);
    call().message(BOOTPROG_MSG_INFO, "Transmitting '%s' ...\n", text);
    if (!port_.write(field)) {
        call().message(BOOTPROG_MSG_ERROR, "Couldn't write '%s' to UART\n", text);
        return OUTCOME::ABORTED;
    }
    // The firmware gets 1000 ms to hand over. Then 100 ms windows are read until one brings
    // nothing, and purge also flushes the kernel's buffers in both directions.
    LPC_PORT::pause_ms(BOOTLOADER_START_WAIT_MS);
    std::string dropped;
    while (port_.read_text(dropped, DRAIN_WINDOW_MS)) {
    }
    port_.purge();
    return OUTCOME::FINISHED;
}

bool LPC_PROGRAMMER::identify(ISP_CLIENT &client)
{
    uint32_t part_id = 0;
    uint32_t major = 0;
    uint32_t minor = 0;
    // The four ISP steps stop at the first one that fails, leaving part_ untouched.
    if (!client.synchronize(arguments_.call.port_name, arguments_.crystal_khz) || !client.unlock() ||
        !client.read_part_id(part_id) || !client.read_boot_version(major, minor))
        return false;
    // An ID missing from the table leaves part_ null, and the failure flag is set.
    part_ = LPC_PART_TABLE::find(part_id);
    if (part_ == nullptr) {
        call().message(BOOTPROG_MSG_ERROR, "Unknown LPC2000 part ID 0x%.08X\n", part_id);
        call().set_failure();
        return false;
    }
    call().message(BOOTPROG_MSG_INFO, "Part: %s (ID 0x%.08X), %u KiB flash, %u KiB RAM, boot code %u.%u\n",
                   part_->name, part_id, part_->flash_size / 1024, part_->ram_size / 1024, major, minor);
    return true;
}

bool LPC_PROGRAMMER::image_fits() const
{
    // end_address is one past the last set byte, so an image ending at exactly 0x20000 fits a 128
    // KiB part, and one ending at 0x20001 does not.
    if (image_.end_address() <= part_->flash_size)
        return true;
    call().message(BOOTPROG_MSG_ERROR, "The image ends at 0x%.08X, beyond the %u KiB of user flash of the %s\n",
                   image_.end_address(), part_->flash_size / 1024, part_->name);
    call().set_failure();
    return false;
}

std::vector<int> LPC_PROGRAMMER::sectors_to_erase() const
{
    std::vector<int> sectors;
    const int count = LPC_PART_TABLE::sector_count(*part_);
    for (int sector = 0; sector < count; ++sector) {
        const uint32_t start = LPC_PART_TABLE::sector_start(*part_, sector);
        const uint32_t end = start + LPC_PART_TABLE::sector_size(*part_, sector);
        // Mass erase and the erase command select every sector without looking at the image, which
        // the erase command never loads.
        bool touched = arguments_.call.masserase || arguments_.call.command == COMMAND::ERASE;
        // Otherwise one present 256-byte page selects the sector; on the 4/32 KiB layout, sector 8
        // spans pages 128 to 255. The CAPACITY bound keeps the page index within the image's 512
        // KiB.
        for (uint32_t address = start; !touched && address < end && address < LPC_IMAGE::CAPACITY;
             address += LPC_IMAGE::PAGE_SIZE)
            touched = image_.page_present(address / LPC_IMAGE::PAGE_SIZE);
        if (touched)
            sectors.push_back(sector);
    }
    return sectors;
}

// Each run of neighbouring sectors is prepared and erased with one command pair.
bool LPC_PROGRAMMER::erase_sectors(ISP_CLIENT &client, const std::vector<int> &sectors)
{
    call().message(BOOTPROG_MSG_INFO, "Erasing %d sector(s)...\n", static_cast<int>(sectors.size()));
    // The list arrives in ascending order, so {0, 1, 2, 5} becomes a prepare and erase of 0 to 2,
    // then of 5 to 5. An empty list sends no command, and the success message still follows.
    for (size_t first = 0; first < sectors.size();) {
        size_t last = first;
        while (last + 1 < sectors.size() && sectors[last + 1] == sectors[last] + 1)
            ++last;
        if (!client.prepare(sectors[first], sectors[last]) || !client.erase(sectors[first], sectors[last]))
            return false;
        first = last + 1;
    }
    call().message(BOOTPROG_MSG_DONE, "Device memory successfully prepared for writing\r\n");
    return true;
}

uint32_t LPC_PROGRAMMER::block_size() const
{
    // This is the RAM between the buffer at 0x40000200 and the boot loader's stack. A 2 KiB part
    // has 2048 - 512 - 288 = 1248 bytes, so it gets 1024-byte blocks; 16 KiB of RAM gives 4096.
    const uint32_t room = part_->ram_size - (RAM_BUFFER - LPC_PART_TABLE::RAM_BASE) - ISP_STACK_SIZE;
    for (uint32_t size : COPY_SIZES)
        if (size <= room)
            return size;
    // Reached only when fewer than 256 bytes are left, which no part in the table gives.
    return COPY_SIZES[std::size(COPY_SIZES) - 1];
}

// The blocks that hold pages of the image; the last of them is cut to the smallest copy size
// that holds its pages. The block with the vector table goes last.
std::vector<LPC_PROGRAMMER::BLOCK> LPC_PROGRAMMER::image_blocks() const
{
    std::vector<BLOCK> blocks;
    const uint32_t size = block_size();
    // Blocks start at multiples of size, and each copy size divides size, so every block is
    // aligned to its own copy size.
    for (uint32_t start = 0; start < image_.end_address(); start += size) {
        uint32_t used = 0;
        // used ends at the block's last present page; unset bytes before it are copied as the
        // image's 0xFF.
        for (uint32_t offset = 0; offset < size; offset += LPC_IMAGE::PAGE_SIZE)
            if (image_.page_present((start + offset) / LPC_IMAGE::PAGE_SIZE))
                used = offset + LPC_IMAGE::PAGE_SIZE;
        if (used == 0)
            continue;
        uint32_t copy = size;
        // Descending order makes the last match the smallest: with size 4096 and the last present
        // page at offset 512, used is 768 and the copy is 1024. Each block is cut this way.
        for (uint32_t candidate : COPY_SIZES)
            if (candidate >= used && candidate <= size)
                copy = candidate;
        blocks.push_back({start, copy});
    }
    // Rotating by one keeps the other blocks in ascending order; a lone block stays where it is.
    if (!blocks.empty() && blocks.front().address == 0)
        std::rotate(blocks.begin(), blocks.begin() + 1, blocks.end());
    return blocks;
}

void LPC_PROGRAMMER::report_progress(uint32_t done, uint32_t total) const
{
    // done is widened to 64 bits before the multiply; 1024 of 4096 gives 25, and an empty plan
    // shows 100.
    const int percent = total == 0 ? 100 : static_cast<int>(static_cast<uint64_t>(done) * 100 / total);
    call().message(BOOTPROG_MSG_PROGRESS, "%d%% complete\r", percent);
}

OUTCOME LPC_PROGRAMMER::write_blocks(ISP_CLIENT &client, const std::vector<BLOCK> &blocks)
{
    // Only WRITEREAD compares each block in flash with the RAM buffer, which still holds that
    // block.
    const bool verify = arguments_.call.command == COMMAND::WRITEREAD;
    uint32_t total = 0;
    for (const BLOCK &block : blocks)
        total += block.size;
    call().message(BOOTPROG_MSG_INFO, "Programming bank 0 ");
    uint32_t done = 0;
    for (const BLOCK &block : blocks) {
        const int first = LPC_PART_TABLE::sector_of(*part_, block.address);
        // The last byte, not the end, picks the last sector: a block at 0x7000 of 4096 bytes ends
        // at 0x7FFF, so on the 4/32 KiB layout it prepares only sector 7.
        const int last = LPC_PART_TABLE::sector_of(*part_, block.address + block.size - 1);
        if (!client.write_ram(RAM_BUFFER, image_.data() + block.address, block.size) ||
            !client.prepare(first, last) || !client.copy_to_flash(block.address, RAM_BUFFER, block.size))
            return OUTCOME::FINISHED;
        if (verify) {
            const ISP_CLIENT::COMPARISON comparison = client.compare(block.address, RAM_BUFFER, block.size);
            // A mismatch is ABORTED, while a compare that failed is handled like any other failed
            // step.
            if (comparison == ISP_CLIENT::COMPARISON::DIFFERENT)
                return OUTCOME::ABORTED;
            if (comparison == ISP_CLIENT::COMPARISON::FAILED)
                return OUTCOME::FINISHED;
        }
        relay_.blocks_done(static_cast<int>(block.size));
        done += block.size;
        report_progress(done, total);
    }
    call().message(BOOTPROG_MSG_INFO, "Done\n");
    if (verify)
        call().message(BOOTPROG_MSG_INFO, "Bank 0 data successfully verified\r\n");
    return OUTCOME::FINISHED;
}

OUTCOME LPC_PROGRAMMER::read_back(ISP_CLIENT &client, const std::vector<BLOCK> &blocks)
{
    uint32_t total = 0;
    for (const BLOCK &block : blocks)
        total += block.size;
    call().message(BOOTPROG_MSG_INFO, "Verifying...\n");
    uint32_t done = 0;
    for (const BLOCK &block : blocks) {
        std::vector<uint8_t> flash;
        if (!client.read_memory(block.address, block.size, flash))
            return OUTCOME::FINISHED;
        for (uint32_t offset = 0; offset < block.size; ++offset) {
            const uint32_t address = block.address + offset;
            // Only bytes of pages that the image sets are compared; read-back erases nothing, so
            // the other bytes of a block may hold anything.
            if (image_.page_present(address / LPC_IMAGE::PAGE_SIZE) && flash[offset] != image_.data()[address]) {
                call().message(BOOTPROG_MSG_ERROR, "Verification failed at 0x%.08X\n", address);
                return OUTCOME::ABORTED;
            }
        }
        relay_.blocks_done(static_cast<int>(block.size));
        done += block.size;
        report_progress(done, total);
    }
    call().message(BOOTPROG_MSG_INFO, "Bank 0 data successfully verified\r\n");
    return OUTCOME::FINISHED;
}

void LPC_PROGRAMMER::report_plan(const std::vector<int> &sectors, const std::vector<BLOCK> &blocks) const
{
    uint32_t bytes = 0;
    for (const BLOCK &block : blocks)
        bytes += block.size;
    // The range names only the first and last selected sectors, which may have gaps between them.
    if (!sectors.empty())
        call().message(BOOTPROG_MSG_INFO, "Check: would erase %d sector(s), %d to %d\n",
                       static_cast<int>(sectors.size()), sectors.front(), sectors.back());
    if (!blocks.empty())
        call().message(BOOTPROG_MSG_INFO, "Check: would %s %u bytes in %d block(s)\n",
                       arguments_.call.read_only ? "read back" : "write", bytes, static_cast<int>(blocks.size()));
    call().message(BOOTPROG_MSG_INFO, "Check complete: nothing was erased or written\n");
}

OUTCOME LPC_PROGRAMMER::run_image_command(int speed)
{
    if (load_image(speed) == OUTCOME::ABORTED || open_port(speed) == OUTCOME::ABORTED)
        return OUTCOME::ABORTED;
    ISP_CLIENT client(port_, relay_);
    if (!identify(client) || !image_fits())
        return OUTCOME::FINISHED;
    const std::vector<BLOCK> blocks = image_blocks();
    // A read-only run erases nothing, so it plans no sectors.
    const std::vector<int> sectors = arguments_.call.read_only ? std::vector<int>{} : sectors_to_erase();
    // A check still synchronizes with and identifies the part, but stops before the first erase.
    if (arguments_.check_only) {
        report_plan(sectors, blocks);
        return OUTCOME::FINISHED;
    }
    if (!arguments_.call.read_only) {
        if (!erase_sectors(client, sectors))
            return OUTCOME::FINISHED;
        const OUTCOME written = write_blocks(client, blocks);
        // Both an ABORTED outcome and a set failure flag stop the run before the start address is
        // used.
        if (written == OUTCOME::ABORTED || call().failure() != 0)
            return written;
    } else {
        const OUTCOME verified = read_back(client, blocks);
        if (verified == OUTCOME::ABORTED || call().failure() != 0)
            return verified;
    }
    if (arguments_.call.has_start_address()) {
        call().message(BOOTPROG_MSG_INFO, "Executing at 0x%.08X...\n", arguments_.call.start_address);
        client.go(arguments_.call.start_address);
    }
    return OUTCOME::FINISHED;
}

OUTCOME LPC_PROGRAMMER::run_erase_command(int speed)
{
    if (open_port(speed) == OUTCOME::ABORTED)
        return OUTCOME::ABORTED;
    ISP_CLIENT client(port_, relay_);
    if (!identify(client))
        return OUTCOME::FINISHED;
    // Because the command is ERASE, this lists every sector of the part and never reads the
    // unloaded image.
    const std::vector<int> sectors = sectors_to_erase();
    if (arguments_.check_only) {
        report_plan(sectors, {});
        return OUTCOME::FINISHED;
    }
    call().message(BOOTPROG_MSG_INFO, "Starting full memory erase...\r\n");
    if (erase_sectors(client, sectors))
        call().message(BOOTPROG_MSG_INFO, "Full flash memory erase successfully completed\r\n");
    return OUTCOME::FINISHED;
}

// A small terminal: one line of text out, then what comes back until the line goes quiet. It
// does not speak the ISP protocol.
OUTCOME LPC_PROGRAMMER::run_send_command(int speed)
{
    if (!port_.open(arguments_.call.device_path, speed))
        return OUTCOME::ABORTED;
    const char *text = arguments_.call.file_argument;
    char field[serflash::TEXT_FIELD_SIZE];
    serflash::frame_text_line(text, field);
    call().message(BOOTPROG_MSG_INFO, "Transmitting: '%s'\n", text);
    if (!port_.write(field)) {
        call().message(BOOTPROG_MSG_ERROR, "Couldn't write '%s' to UART\n", text);
        return OUTCOME::ABORTED;
    }
    // Each turn waits 100 ms and then collects a 100 ms window, so the loop ends once 200 ms pass
    // with no byte; bytes that arrive during the pause wait in the terminal's input buffer.
    for (;;) {
        LPC_PORT::pause_ms(REPLY_PAUSE_MS);
        std::string reply;
        if (!port_.read_text(reply, REPLY_WINDOW_MS))
            return OUTCOME::FINISHED;
        call().message(BOOTPROG_MSG_INFO, "Received: %s\n", reply.c_str());
    }
}

} // namespace bootprog
