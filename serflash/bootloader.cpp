/*
 * Encodes the bootloader commands into the shared link.frame, sends them and judges the replies.
 * Every command goes out as its code plus complement, e.g. 0x11 then 0xEE. Addresses and data
 * follow with an XOR checksum, and each step needs an ACK before the next is sent. Each send
 * clears the frame, so bytes that never arrive read as zero, not stale data. identify must run
 * first, because get fills listed[], which erase_command consults later.
 */
#include "serflash/bootloader.h"

#include <cstring>

#include "serflash/call_context.h"

namespace serflash {

namespace {

enum COMMAND_CODE : uint8_t {
    GET = 0x00,
    GET_ID = 0x02,
    READ_MEMORY = 0x11,
    GO = 0x21,
    WRITE_MEMORY = 0x31,
    LEGACY_ERASE = 0x43,
    EXTENDED_ERASE = 0x44,
};

constexpr int REPLY_TIMEOUT_MS = 1000;
constexpr int DRAIN_WINDOW_MS = 100;
// Read as one fixed-size reply; reply_is_ack then needs ACK at both ends.
constexpr int GET_ID_REPLY_SIZE = 5; // ACK, count, two product ID bytes, ACK

uint8_t xor_of(const uint8_t *bytes, size_t count)
{
    // XOR of all bytes: address 0x08000000 is sent as 08 00 00 00 with checksum 0x08.
    uint8_t sum = 0;
    for (size_t index = 0; index < count; ++index)
        sum ^= bytes[index];
    return sum;
}

} // namespace

// The frame is cleared before it is built and again once it is sent, so a reply read into it
// shows zeros where nothing arrived.
bool BOOTLOADER::send(size_t count)
{
    const bool sent = link.write(link.frame, count);
    link.clear_frame();
    return sent;
}

// A command code (or Read Memory's length byte) followed by its complement.
bool BOOTLOADER::send_command(uint8_t code)
{
    link.clear_frame();
    link.frame[0] = code;
    link.frame[1] = static_cast<uint8_t>(code ^ 0xFF);
    return send(2);
}

bool BOOTLOADER::send_address(uint32_t address)
{
    link.clear_frame();
    for (int index = 0; index < 4; ++index)
        link.frame[index] = static_cast<uint8_t>(address >> (24 - 8 * index));
    link.frame[4] = xor_of(link.frame, 4);
    return send(5);
}

bool BOOTLOADER::send_with_checksum(const uint8_t *bytes, size_t count)
{
    link.clear_frame();
    std::memcpy(link.frame, bytes, count);
    // The checksum sits right after the data, so count must stay below the frame size.
    link.frame[count] = xor_of(bytes, count);
    return send(count + 1);
}

// Replies are judged by their first byte and the last byte that actually arrived.
bool BOOTLOADER::reply_is_ack(int received) const
{
    // Judging by the last byte that arrived rejects a short reply whose final ACK is missing, even
    // when the first byte is ACK.
    return received > 0 && link.frame[0] == ACK && link.frame[received - 1] == ACK;
}

bool BOOTLOADER::expect_ack(int timeout_ms, int failure_level, const char *failure_text)
{
    if (link.read(1, timeout_ms, READ_REPORT::REPORTED) == 1 && link.frame[0] == ACK)
        return true;
    call_context().message(failure_level, "%s", failure_text);
    call_context().set_failure();
    return false;
}

BOOTLOADER::ATTEMPT BOOTLOADER::attempt_sync(READ_REPORT report)
{
    link.clear_frame();
    link.frame[0] = SYNC_BYTE;
    if (!send(1))
        return ATTEMPT::WRITE_FAILED;
    if (link.read(1, REPLY_TIMEOUT_MS, report) == 1 && link.frame[0] == ACK)
        return ATTEMPT::ACKNOWLEDGED;
    // The frame was cleared by send, so on a time-out frame[0] is 0 and the result is
    // NOT_ACKNOWLEDGED, not REFUSED.
    return link.frame[0] == NACK ? ATTEMPT::REFUSED : ATTEMPT::NOT_ACKNOWLEDGED;
}

bool BOOTLOADER::synchronize(SYNC_STYLE style, SYNC_NACK nack)
{
    CALL_CONTEXT &call = call_context();
    if (style == SYNC_STYLE::DRAIN_AND_REPORT_BOTH)
        while (link.read(SERIAL_LINK::FRAME_SIZE - 1, DRAIN_WINDOW_MS, READ_REPORT::SILENT) > 0) {
        }
    call.message(SERFLASH_MSG_INFO, "Synchronizing with device at %s...\n", port_name);
    const READ_REPORT first_report =
        style == SYNC_STYLE::DRAIN_AND_REPORT_BOTH ? READ_REPORT::REPORTED : READ_REPORT::SILENT;
    const bool resume = nack == SYNC_NACK::MEANS_SYNCHRONIZED;
    ATTEMPT attempt = attempt_sync(first_report);
    // A second attempt follows a silent first one. It also follows a NACK when RESUME is off. A
    // failed write gets no retry.
    if (attempt == ATTEMPT::NOT_ACKNOWLEDGED || (attempt == ATTEMPT::REFUSED && !resume))
        attempt = attempt_sync(READ_REPORT::REPORTED);
    // With resume, a NACK on either attempt counts as success. A bootloader still in the middle of
    // a command may stay silent on the first byte and refuse the second.
    if (attempt == ATTEMPT::REFUSED && resume) {
        call.message(SERFLASH_MSG_INFO, "Device at %s is already synchronized, resuming...\n", port_name);
        return true;
    }
    const bool synchronized = attempt == ATTEMPT::ACKNOWLEDGED;
    if (!synchronized) {
        call.message(SERFLASH_MSG_ERROR, "Failed to synchronize with device at port %s\n", port_name);
        call.set_failure();
    }
    return synchronized;
}

bool BOOTLOADER::identify(SYNC_STYLE style, SYNC_NACK nack, uint16_t &product_id)
{
    return synchronize(style, nack) && get() && get_id(product_id);
}

// The reply is sized from its count byte (ACK, count, version, count command codes, ACK), so a
// bootloader that lists more or fewer commands than usual is understood without a time-out.
bool BOOTLOADER::get()
{
    if (!send_command(GET))
        return false;
    const int64_t start_ms = SERIAL_LINK::now_ms();
    // Reads ACK and the count byte first, so the full length is known before the rest. Both reads
    // are timed from the same start_ms.
    int wanted = 2;
    int received = link.read_more(0, wanted, start_ms, REPLY_TIMEOUT_MS);
    if (received == wanted && link.frame[0] == ACK) {
        // Count N brings ACK, count, version, N codes and ACK: 11 gives 15 bytes, with codes in
        // frame[3] to frame[13].
        wanted = link.frame[1] + 4;
        received = link.read_more(received, wanted, start_ms, REPLY_TIMEOUT_MS);
    }
    if (received < wanted)
        link.report_time_out(received, REPLY_TIMEOUT_MS);
    if (!reply_is_ack(received)) {
        call_context().message(SERFLASH_MSG_ERROR, "Cannot connect to STM32, terminating...\r\n");
        call_context().set_failure();
        return false;
    }
    // Version byte 0x31 prints as 3.1.
    call_context().message(SERFLASH_MSG_INFO, "STM32 UART bootloader version = %d.%d\r\n", link.frame[2] >> 4,
                           link.frame[2] & 0x0F);
    // Stops before the final byte, which is the closing ACK.
    for (int index = 3; index < received - 1; ++index)
        listed[link.frame[index]] = true;
    return true;
}

bool BOOTLOADER::get_id(uint16_t &product_id)
{
    if (!send_command(GET_ID))
        return false;
    const int received = link.read(GET_ID_REPLY_SIZE, REPLY_TIMEOUT_MS, READ_REPORT::REPORTED);
    if (!reply_is_ack(received)) {
        call_context().message(SERFLASH_MSG_ERROR, "Cannot get STM32 device ID, terminating...\r\n");
        call_context().set_failure();
        return false;
    }
    call_context().message(SERFLASH_MSG_INFO, "STM32 device ID = 0x%1x%2x\r\n", link.frame[2], link.frame[3]);
    // Bytes 0x04, 0x10 give product ID 0x0410.
    product_id = static_cast<uint16_t>(link.frame[2] << 8 | link.frame[3]);
    return true;
}

// A bootloader whose Get list names neither erase command is sent Extended Erase, as before
// the list was consulted.
ERASE_COMMAND BOOTLOADER::erase_command() const
{
    // Only a list with 0x43 and without 0x44 picks the legacy Erase; every other list, including
    // an empty one, gets Extended Erase.
    return listed[LEGACY_ERASE] && !listed[EXTENDED_ERASE] ? ERASE_COMMAND::LEGACY : ERASE_COMMAND::EXTENDED;
}

bool BOOTLOADER::start_erase(ERASE_COMMAND command)
{
    return send_command(command == ERASE_COMMAND::LEGACY ? LEGACY_ERASE : EXTENDED_ERASE) &&
           expect_ack(REPLY_TIMEOUT_MS, SERFLASH_MSG_ERROR, "Erase request not confirmed, terminating...\r\n");
}

// Extended: 0xFFFF and its checksum; legacy: 0xFF and its complement.
bool BOOTLOADER::send_mass_erase(ERASE_COMMAND command)
{
    if (command == ERASE_COMMAND::LEGACY)
        return send_command(0xFF);
    static constexpr uint8_t GLOBAL_MASS_ERASE[2] = {0xFF, 0xFF};
    return send_with_checksum(GLOBAL_MASS_ERASE, sizeof GLOBAL_MASS_ERASE);
}

// Parameters: (count - 1) and each sector number, as two bytes most significant first for
// Extended Erase, as one byte each for the legacy Erase. The caller keeps a request within
// MAX_ERASE_UNITS, so it fits the frame.
bool BOOTLOADER::send_sector_erase(ERASE_COMMAND command, const uint16_t *sectors, int count)
{
    // Sized one byte under the frame, so send_with_checksum still has room for the checksum byte.
    uint8_t parameters[SERIAL_LINK::FRAME_SIZE - 1] = {};
    size_t length = 0;
    const size_t width = command == ERASE_COMMAND::LEGACY ? 1 : 2;
    const auto put = [&](unsigned value) {
        if (width == 2)
            parameters[length++] = static_cast<uint8_t>(value >> 8);
        parameters[length++] = static_cast<uint8_t>(value);
    };
    // A count of n is sent as n - 1, e.g. 128 sectors as 127, or 0x00 0x7F in Extended form.
    put(static_cast<unsigned>(count - 1));
    // Stops adding sectors before the parameters would leave no room. With 128 two-byte sectors
    // the result is 258 bytes, plus 1 checksum byte.
    for (int index = 0; index < count && length + width < sizeof parameters; ++index)
        put(sectors[index]);
    return send_with_checksum(parameters, length);
}

bool BOOTLOADER::erase_confirmed(int timeout_ms)
{
    return link.read(1, timeout_ms, READ_REPORT::REPORTED) == 1 && link.frame[0] == ACK;
}

bool BOOTLOADER::write_memory(uint32_t address, const uint8_t *block, int percent)
{
    if (!send_command(WRITE_MEMORY) ||
        !expect_ack(REPLY_TIMEOUT_MS, SERFLASH_MSG_ERROR, "ACK not received for write command, terminating...\r\n") ||
        !send_address(address) ||
        !expect_ack(REPLY_TIMEOUT_MS, SERFLASH_MSG_ERROR, "ACK not received for write address, terminating...\r\n"))
        return false;
    call_context().message(SERFLASH_MSG_PROGRESS, "%d%% complete       \r", percent);
    uint8_t data[1 + 256];
    // The length byte N - 1 = 255, then 256 data bytes; the checksum covers all 257 bytes.
    data[0] = 256 - 1;
    // The caller's block must hold 256 readable bytes.
    std::memcpy(data + 1, block, 256);
    return send_with_checksum(data, sizeof data) &&
           expect_ack(REPLY_TIMEOUT_MS, SERFLASH_MSG_ERROR, "ACK not received for write data, terminating...\r\n");
}

bool BOOTLOADER::read_memory(uint32_t address, uint8_t *block, int percent, int length)
{
    CALL_CONTEXT &call = call_context();
    if (!send_command(READ_MEMORY) ||
        !expect_ack(REPLY_TIMEOUT_MS, SERFLASH_MSG_ERROR, "ACK not received for read command, terminating...\r\n") ||
        !send_address(address) ||
        !expect_ack(REPLY_TIMEOUT_MS, SERFLASH_MSG_ERROR, "ACK not received for read address, terminating...\r\n"))
        return false;
    call.message(SERFLASH_MSG_PROGRESS, "%d%% complete     \r", percent);
    // The length (length - 1) travels like a command code, followed by its complement.
    if (!send_command(static_cast<uint8_t>(length - 1)))
        return false;
    // One ACK followed by length data bytes: the default 256 gives 257.
    const int reply_size = 1 + length;
    const int received = link.read(reply_size, REPLY_TIMEOUT_MS, READ_REPORT::REPORTED);
    // Tested before the size, so a refused request is reported as such even when the reply is
    // short.
    if (link.frame[0] != ACK) {
        call.message(SERFLASH_MSG_ERROR, "ACK not received for Request Read Data, terminating...\r\n");
        call.set_failure();
        return false;
    }
    if (received != reply_size) {
        call.message(SERFLASH_MSG_ERROR, "Requested %d bytes, received %d.  Terminating...\r\n", reply_size, received);
        call.set_failure();
        return false;
    }
    call.message(SERFLASH_MSG_PROGRESS, "%d%% complete\r", percent);
    // Skips the leading ACK.
    std::memcpy(block, link.frame + 1, static_cast<size_t>(length));
    return true;
}

bool BOOTLOADER::go(uint32_t address)
{
    if (!send_command(GO) ||
        !expect_ack(REPLY_TIMEOUT_MS, SERFLASH_MSG_ERROR, "ACK not received for Go command, terminating...\r\n") ||
        !send_address(address) ||
        !expect_ack(REPLY_TIMEOUT_MS, SERFLASH_MSG_INFO, "ACK not received for Go address, terminating...\r\n"))
        return false;
    call_context().message(SERFLASH_MSG_INFO, "Executing at 0x%.08X...\n", address);
    return true;
}

} // namespace serflash
