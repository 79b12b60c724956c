/*
 * Carries out DUMP: run_dump_command checks the speed, splits argument 4 into a DUMP_REQUEST,
 * opens the port and hands a BOOTLOADER to exchange. exchange identifies the part, settles the
 * range, reads it block by block into one heap buffer and saves it. The request is filled in two
 * stages: parse_dump_argument sets the path and any start and length given, and settle_range fills
 * in the rest from the part's flash layout. Identification, range and read failures return
 * FINISHED, so the failure flag decides the result. Only out-of-memory and a failed write return
 * ABORTED, and both skip leaving the bootloader.
 */
#include "serflash/dump_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "serflash/block_transfer.h"
#include "serflash/bootloader.h"
#include "serflash/flash_layout.h"
#include "serflash/hex_writer.h"
#include "serflash/port_setup.h"

namespace serflash {

namespace {

// A hexadecimal number, with or without 0x, that uses the whole text.
bool parse_hex(const char *text, uint32_t &value)
{
    // Only the prefix is dropped, so "0x" on its own leaves empty text and is refused below.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    // At most 8 digits keeps the value within 32 bits: "123456789" fails, while "8000000" gives
    // 0x08000000.
    if (text[0] == 0 || std::strspn(text, "0123456789abcdefABCDEF") != std::strlen(text) || std::strlen(text) > 8)
        return false;
    value = static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
    return true;
}

bool ends_with_bin(const char *path)
{
    const size_t length = std::strlen(path);
    // The match ignores case, so "image.BIN" is saved as raw bytes; every other name, including
    // one with no extension, is saved as Intel HEX.
    return length >= 4 && strcasecmp(path + length - 4, ".bin") == 0;
}

// The range to read: as given, or the part's flash from the start given (or from its
// beginning). False, after the message, when it cannot be settled.
bool settle_range(DUMP_REQUEST &request, uint16_t product_id)
{
    CALL_CONTEXT &call = call_context();
    const FLASH_LAYOUT *layout = find_flash_layout(product_id);
    if (!request.has_length) {
        if (layout == nullptr) {
            call.message(SERFLASH_MSG_ERROR,
                         "No flash layout for device ID 0x%03X: DUMP needs <file>,<start hex>,<length hex>\r\n",
                         product_id);
            call.set_failure();
            return false;
        }
        if (!request.has_start)
            request.start = FLASH_BASE;
        // A start outside the part's flash leaves length 0, which the check below reports. With
        // flash_end 0x08010000 and start 0x08004000, the length is 0xC000 bytes.
        request.length = request.start >= FLASH_BASE && request.start < layout->flash_end()
                             ? layout->flash_end() - request.start
                             : 0;
    }
    // The second test catches a range past the top of the 32-bit space: start 0xFFFFFF00 with
    // length 0x200 wraps to 0x000000FF, which is below start. Subtracting 1 first lets a range
    // that ends exactly at 0xFFFFFFFF pass.
    if (request.length == 0 || request.start + (request.length - 1) < request.start) {
        call.message(SERFLASH_MSG_ERROR, "Nothing to read at 0x%08X, terminating...\r\n", request.start);
        call.set_failure();
        return false;
    }
    return true;
}

bool read_range(BOOTLOADER &bootloader, const DUMP_REQUEST &request, uint8_t *buffer)
{
    // Rounded up so a short tail gets a read of its own: 600 bytes in 256-byte blocks take 3
    // reads, the last of them 88 bytes.
    const uint32_t blocks = (request.length + BLOCK_SIZE - 1) / BLOCK_SIZE;
    for (uint32_t block = 0; block < blocks; ++block) {
        const uint32_t offset = block * BLOCK_SIZE;
        const uint32_t left = request.length - offset;
        const int length = static_cast<int>(left < BLOCK_SIZE ? left : BLOCK_SIZE);
        const int percent = transfer_percentage(static_cast<int>(block), static_cast<int>(blocks));
        // The first failed read stops the loop; the buffer is then only partly filled and is not
        // saved.
        if (!bootloader.read_memory(request.start + offset, buffer + offset, percent, length))
            return false;
    }
    return true;
}

OUTCOME save(const DUMP_REQUEST &request, const uint8_t *buffer)
{
    CALL_CONTEXT &call = call_context();
    // error is an errno value passed to strerror, and 0 on success.
    const int error = ends_with_bin(request.path) ? HEX_WRITER::write_binary(request.path, buffer, request.length)
                                                  : HEX_WRITER::write(request.path, request.start, buffer, request.length);
    if (error != 0) {
        call.message(SERFLASH_MSG_ERROR, "Cannot write '%s': %s\n", request.path, std::strerror(error));
        // ABORTED sends the call down the exit path, which itself signals status 1, so no failure
        // flag is set here.
        return OUTCOME::ABORTED;
    }
    call.message(SERFLASH_MSG_INFO, "\nSaved %u bytes from 0x%08X in %s\r\n", request.length, request.start,
                 request.path);
    return OUTCOME::FINISHED;
}

OUTCOME exchange(BOOTLOADER &bootloader, DUMP_REQUEST &request, const CALL_ARGUMENTS &arguments)
{
    uint16_t product_id = 0;
    // product_id is only needed for settle_range's layout lookup; either failure ends the exchange
    // as FINISHED without touching the device further.
    if (!bootloader.identify(SYNC_STYLE::QUIET_FIRST_ATTEMPT, sync_nack(arguments), product_id) ||
        !settle_range(request, product_id))
        return OUTCOME::FINISHED;
    // The whole range is held in memory at once; nothrow turns a failed allocation into the
    // out-of-memory message instead of an exception.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[request.length]);
    if (!buffer) {
        call_context().message(SERFLASH_MSG_ERROR, "\nOut of memory.  Terminating...\r\n");
        return OUTCOME::ABORTED;
    }
    call_context().message(SERFLASH_MSG_INFO, "Reading %u bytes at 0x%08X...\r\n", request.length, request.start);
    if (!read_range(bootloader, request, buffer.get()))
        return OUTCOME::FINISHED;
    if (save(request, buffer.get()) == OUTCOME::ABORTED)
        return OUTCOME::ABORTED;
    // The jump to the start address happens only after the file has been written.
    if (arguments.has_start_address())
        bootloader.go(arguments.start_address);
    return OUTCOME::FINISHED;
}

} // namespace

bool parse_dump_argument(const char *argument, DUMP_REQUEST &request)
{
    // report_too_long names argument 4 and the longest path accepted, which is FILE_PATH_SIZE - 1
    // characters.
    if (std::strlen(argument) >= FILE_PATH_SIZE) {
        report_too_long(4, argument, FILE_PATH_SIZE - 1);
        return false;
    }
    std::snprintf(request.path, sizeof request.path, "%s", argument);
    char *slash = std::strrchr(request.path, '/');
    // Searching from the last '/' lets a folder name contain commas: "a,b/out.hex,8000000" splits
    // at the comma after "out.hex".
    char *range = std::strchr(slash != nullptr ? slash : request.path, ',');
    // With no folder, a leading comma would leave the file name empty, so it is refused.
    bool valid = request.path[0] != 0 && range != request.path;
    if (valid && range != nullptr) {
        *range++ = 0;
        char *length = std::strchr(range, ',');
        if (length != nullptr)
            *length++ = 0;
        // Both commas are overwritten with terminators, so path, start and length become separate
        // strings inside request.path. "out.hex,8000000,400" gives path "out.hex", start
        // 0x08000000 and length 0x400.
        request.has_start = parse_hex(range, request.start);
        request.has_length = length != nullptr && parse_hex(length, request.length);
        // Once a comma appears a start is required, and a second comma requires a valid length:
        // "out.hex," and "out.hex,8000000," are both refused.
        valid = request.has_start && (length == nullptr || request.has_length);
    }
    if (!valid)
        call_context().message(SERFLASH_MSG_ERROR,
                               "'%s' is not a valid DUMP argument: <file>[,<start hex>[,<length hex>]]\n", argument);
    return valid;
}

OUTCOME run_dump_command(const CALL_ARGUMENTS &arguments)
{
    const int speed = checked_speed(arguments);
    if (speed == 0)
        return OUTCOME::ABORTED;
    DUMP_REQUEST request;
    if (!parse_dump_argument(arguments.file_argument, request))
        return OUTCOME::ABORTED;
    SERIAL_LINK link;
    if (prepare_bootloader_port(link, arguments, speed, OPEN_FAILURE_TEXT::COULD_NOT_OPEN) == OUTCOME::ABORTED)
        return OUTCOME::ABORTED;
    BOOTLOADER bootloader(link, arguments.port_name);
    const OUTCOME outcome = exchange(bootloader, request, arguments);
    // leave_bootloader runs only on FINISHED; an ABORTED exchange goes straight to the exit path.
    if (outcome == OUTCOME::FINISHED)
        leave_bootloader(link, arguments);
    return outcome;
}

} // namespace serflash
