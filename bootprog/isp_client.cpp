/*
 * Drives the LPC ISP exchange over an LPC_PORT. Every command goes through command, which writes
 * the line, skips its echo and parses the return code, and command_succeeds turns any nonzero code
 * into a reported failure. Synchronisation alternates '?' with a bare line end until the part
 * answers or the time limit passes, then completes the handshake and turns echo off with "A 0".
 * Data moves as uuencoded lines, grouped LINES_PER_CHECKSUM to a decimal checksum line holding the
 * byte sum, and a group is resent or asked for again up to GROUP_ATTEMPTS times. Timeouts add a
 * fixed allowance to the line's time on the wire.
 */
#include "bootprog/isp_client.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "bootprog/uu_codec.h"
#include "serflash/call_context.h"

namespace bootprog {

namespace {

// Checked only after an unanswered attempt, and each attempt waits up to SYNC_ATTEMPT_MS, so
// giving up can come up to one attempt's time past this limit.
constexpr int SYNC_LIMIT_MS = 15000;
constexpr int SYNC_ATTEMPT_MS = 400;
// Time for the part to start answering a line, on top of the line's own time on the wire.
constexpr int LINE_TIMEOUT_MS = 1000;
// The erase wait grows with the sector range: "E 0 3" waits 4 × 500 = 2000 ms on top of the line
// times.
constexpr int ERASE_MS_PER_SECTOR = 500;
constexpr int COPY_REPLY_MS = 1000;
// Counts the first send or read, so a group goes out or is read at most three times.
constexpr int GROUP_ATTEMPTS = 3;
constexpr uint32_t UNLOCK_CODE = 23130;
// The longest encoded line: length character, 60 characters of data, CR LF.
constexpr size_t ENCODED_LINE_SIZE = 63;

// Names a return code by its position in the table, which matches CMD_SUCCESS at 0 and
// COMPARE_ERROR at 10; codes outside 0 to 19 give "unknown error".
const char *code_name(int code)
{
    static constexpr const char *NAMES[] = {"CMD_SUCCESS",
                                            "INVALID_COMMAND",
                                            "SRC_ADDR_ERROR",
                                            "DST_ADDR_ERROR",
                                            "SRC_ADDR_NOT_MAPPED",
                                            "DST_ADDR_NOT_MAPPED",
                                            "COUNT_ERROR",
                                            "INVALID_SECTOR",
                                            "SECTOR_NOT_BLANK",
                                            "SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION",
                                            "COMPARE_ERROR",
                                            "BUSY",
                                            "PARAM_ERROR",
                                            "ADDR_ERROR",
                                            "ADDR_NOT_MAPPED",
                                            "CMD_LOCKED",
                                            "INVALID_CODE",
                                            "INVALID_BAUD_RATE",
                                            "INVALID_STOP_BIT",
                                            "CODE_READ_PROTECTION_ENABLED"};
    if (code < 0 || code >= static_cast<int>(sizeof NAMES / sizeof NAMES[0]))
        return "unknown error";
    return NAMES[code];
}

// Accepts only a plain decimal of 1 to 10 digits that fits 32 bits. The first-character test
// rejects the sign and leading spaces strtoull would allow, *end rejects trailing characters, and
// the 10-digit cap keeps the 64-bit parse from overflowing.
bool parse_number(const std::string &text, uint32_t &value)
{
    if (text.empty() || text.size() > 10)
        return false;
    char *end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    if (*end != 0 || text[0] < '0' || text[0] > '9' || parsed > UINT32_MAX)
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *pattern, ...)
{
    char text[128];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

} // namespace

void ISP_CLIENT::fail(const char *pattern, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    serflash::CALL_CONTEXT &call = serflash::call_context();
    call.message(BOOTPROG_MSG_ERROR, "%s", text);
    // Every reported failure also sets the call's failure flag, which the export returns as its
    // result.
    call.set_failure();
}

// '?' on odd attempts; on even ones a bare line end, which a part that is still synchronised
// from an earlier call answers with a return code (the '?' before it made no command).
ISP_CLIENT::SYNC_ANSWER ISP_CLIENT::attempt_sync(int attempt)
{
    // Bytes left from an earlier attempt would otherwise be read as this attempt's answer.
    port_.purge();
    // attempt starts at 1, so the first attempt sends '?' and the second a bare line end.
    const bool probe = attempt % 2 == 0;
    if (!port_.write(probe ? "\r\n" : "?"))
        return SYNC_ANSWER::NONE;
    std::string line;
    uint32_t code = 0;
    const int64_t deadline_ms = LPC_PORT::now_ms() + SYNC_ATTEMPT_MS;
    // left is recomputed from one deadline, so lines that are neither answer cannot stretch the
    // attempt past SYNC_ATTEMPT_MS.
    for (int64_t left = SYNC_ATTEMPT_MS; left > 0; left = deadline_ms - LPC_PORT::now_ms()) {
        if (!port_.read_line(line, static_cast<int>(left)))
            break;
        if (!probe && line == "Synchronized")
            return SYNC_ANSWER::SYNCHRONIZED;
        // Any decimal line counts as the return code, whatever its value.
        if (probe && parse_number(line, code))
            return SYNC_ANSWER::ALREADY_SYNCHRONIZED;
    }
    return SYNC_ANSWER::NONE;
}

bool ISP_CLIENT::synchronize(const char *port_name, uint32_t crystal_khz)
{
    serflash::CALL_CONTEXT &call = serflash::call_context();
    call.message(BOOTPROG_MSG_INFO, "Synchronizing with device at %s...\n", port_name);
    const int64_t deadline_ms = LPC_PORT::now_ms() + SYNC_LIMIT_MS;
    SYNC_ANSWER answer = SYNC_ANSWER::NONE;
    for (int attempt = 1; answer == SYNC_ANSWER::NONE; ++attempt) {
        if (!relay_.keep_waiting()) {
            fail("Synchronization with device at port %s given up\n", port_name);
            return false;
        }
        answer = attempt_sync(attempt);
        // An answer that arrives past the deadline is still taken, since the deadline is tested
        // only when the attempt got none.
        if (answer == SYNC_ANSWER::NONE && LPC_PORT::now_ms() > deadline_ms) {
            fail("Failed to synchronize with device at port %s\n", port_name);
            return false;
        }
    }
    // A part that was still synchronised skips the "Synchronized" and crystal lines and goes
    // straight to "A 0".
    if (answer == SYNC_ANSWER::ALREADY_SYNCHRONIZED)
        call.message(BOOTPROG_MSG_INFO, "The device was still synchronized\n");
    else if (!handshake_line("Synchronized") || !handshake_line(std::to_string(crystal_khz)))
        return false;
    // The echo may be on until now, so the answer to "A 0" may come behind its echo.
    return command_succeeds("A 0", 0);
}

bool ISP_CLIENT::handshake_line(const std::string &text)
{
    // Each handshake line must be answered "OK"; with the default crystal the line sent is
    // "12000\r\n".
    return port_.write(text + "\r\n") && expect_line("OK", text, LINE_TIMEOUT_MS + port_.wire_ms(text.size() + 8));
}

bool ISP_CLIENT::expect_line(const char *expected, const std::string &sent, int timeout_ms)
{
    std::string line;
    // Lines equal to what was sent are echoes and are skipped; each read restarts the full
    // timeout.
    do {
        if (!port_.read_line(line, timeout_ms)) {
            fail("Timed out waiting for '%s' after '%s'\n", expected, sent.c_str());
            return false;
        }
    } while (line == sent);
    if (line != expected) {
        fail("Unexpected answer '%s' to '%s'\n", line.c_str(), sent.c_str());
        return false;
    }
    return true;
}

bool ISP_CLIENT::command(const std::string &text, int &code, int reply_ms)
{
    if (!port_.write(text + "\r\n"))
        return false;
    // For "P 0 3" with reply_ms 0 each read waits 1000 ms plus the wire time of 5 + 8 = 13
    // characters.
    const int timeout_ms = LINE_TIMEOUT_MS + reply_ms + port_.wire_ms(text.size() + 8);
    std::string line;
    do {
        if (!port_.read_line(line, timeout_ms)) {
            fail("Timed out waiting for the answer to '%s'\n", text.c_str());
            return false;
        }
    } while (line == text);
    uint32_t value = 0;
    if (!parse_number(line, value)) {
        fail("Unexpected answer '%s' to '%s'\n", line.c_str(), text.c_str());
        return false;
    }
    code = static_cast<int>(value);
    return true;
}

bool ISP_CLIENT::command_succeeds(const std::string &text, int reply_ms)
{
    int code = 0;
    if (!command(text, code, reply_ms))
        return false;
    if (code != CMD_SUCCESS) {
        fail("Command '%s' failed: %s (%d)\n", text.c_str(), code_name(code), code);
        return false;
    }
    return true;
}

// Reads one decimal line that follows a return code, within the fixed LINE_TIMEOUT_MS and with no
// echo skipping.
bool ISP_CLIENT::read_value(const char *what, uint32_t &value)
{
    std::string line;
    if (!port_.read_line(line, LINE_TIMEOUT_MS)) {
        fail("Timed out waiting for the %s\n", what);
        return false;
    }
    if (!parse_number(line, value)) {
        fail("Unexpected %s '%s'\n", what, line.c_str());
        return false;
    }
    return true;
}

bool ISP_CLIENT::unlock()
{
    return command_succeeds(format("U %u", UNLOCK_CODE), 0);
}

bool ISP_CLIENT::read_part_id(uint32_t &part_id)
{
    return command_succeeds("J", 0) && read_value("part ID", part_id);
}

bool ISP_CLIENT::read_boot_version(uint32_t &major, uint32_t &minor)
{
    // K answers with two further lines, read in order into major and then minor.
    return command_succeeds("K", 0) && read_value("boot code version", major) &&
           read_value("boot code version", minor);
}

bool ISP_CLIENT::prepare(int first_sector, int last_sector)
{
    return command_succeeds(format("P %d %d", first_sector, last_sector), 0);
}

bool ISP_CLIENT::erase(int first_sector, int last_sector)
{
    return command_succeeds(format("E %d %d", first_sector, last_sector),
                            (last_sector - first_sector + 1) * ERASE_MS_PER_SECTOR);
}

bool ISP_CLIENT::copy_to_flash(uint32_t flash_address, uint32_t ram_address, uint32_t count)
{
    return command_succeeds(format("C %u %u %u", flash_address, ram_address, count), COPY_REPLY_MS);
}

ISP_CLIENT::COMPARISON ISP_CLIENT::compare(uint32_t flash_address, uint32_t ram_address, uint32_t count)
{
    int code = 0;
    const std::string text = format("M %u %u %u", flash_address, ram_address, count);
    if (!command(text, code, 0))
        return COMPARISON::FAILED;
    // Only COMPARE_ERROR means the memory differs; any other nonzero code fails the command.
    if (code == CMD_SUCCESS)
        return COMPARISON::EQUAL;
    if (code != COMPARE_ERROR) {
        fail("Command '%s' failed: %s (%d)\n", text.c_str(), code_name(code), code);
        return COMPARISON::FAILED;
    }
    uint32_t offset = 0;
    if (!read_value("compare offset", offset))
        return COMPARISON::FAILED;
    // The offset line gives the first difference relative to flash_address; it is reported at
    // level 1 without setting the failure flag, leaving the outcome to the caller of compare.
    serflash::call_context().message(BOOTPROG_MSG_ERROR, "Verification failed at 0x%.08X\n", flash_address + offset);
    return COMPARISON::DIFFERENT;
}

// The part may start the code before its answer is out, and the code may take the UART over:
// a missing or foreign answer is no failure, an error code is.
bool ISP_CLIENT::go(uint32_t address)
{
    // An odd address is Thumb code.
    const std::string text = format("G %u %s", address & ~1u, (address & 1) != 0 ? "T" : "A");
    if (!port_.write(text + "\r\n"))
        return false;
    std::string line;
    do {
        // Unlike command, a timeout here counts as success.
        if (!port_.read_line(line, LINE_TIMEOUT_MS + port_.wire_ms(text.size() + 8))) {
            serflash::call_context().message(BOOTPROG_MSG_INFO, "No answer to '%s': the code may already run\n",
                                             text.c_str());
            return true;
        }
    } while (line == text);
    uint32_t code = 0;
    // A line that is not a number is taken as output of the started code and ignored; only a
    // nonzero code fails.
    if (parse_number(line, code) && code != CMD_SUCCESS) {
        fail("Command '%s' failed: %s (%u)\n", text.c_str(), code_name(static_cast<int>(code)), code);
        return false;
    }
    return true;
}

// attempts counts sends of this one group across the recursion: the first and second RESEND send
// it again, the third is a rejection.
bool ISP_CLIENT::send_group(const std::vector<std::string> &lines, uint32_t sum, int &attempts)
{
    std::string text;
    for (const std::string &line : lines)
        text += line;
    // The checksum is the decimal sum of the group's raw bytes, not of its encoded characters.
    text += std::to_string(sum) + "\r\n";
    if (!port_.write(text))
        return false;
    std::string reply;
    if (!port_.read_line(reply, LINE_TIMEOUT_MS + port_.wire_ms(text.size()))) {
        fail("Timed out waiting for the checksum answer\n");
        return false;
    }
    if (reply == "OK")
        return true;
    if (reply == "RESEND" && ++attempts < GROUP_ATTEMPTS) {
        serflash::call_context().message(BOOTPROG_MSG_INFO, "Data lines resent at the device's request\n");
        return send_group(lines, sum, attempts);
    }
    fail("Data lines rejected by the device ('%s')\n", reply.c_str());
    return false;
}

bool ISP_CLIENT::write_ram(uint32_t address, const uint8_t *data, uint32_t count)
{
    if (!command_succeeds(format("W %u %u", address, count), 0))
        return false;
    std::vector<std::string> lines;
    uint32_t sum = 0;
    for (uint32_t at = 0; at < count;) {
        // Each line carries up to BYTES_PER_LINE bytes; only the last line of the data may be
        // shorter.
        const uint32_t length = std::min<uint32_t>(UU_CODEC::BYTES_PER_LINE, count - at);
        lines.push_back(UU_CODEC::encode_line(data + at, length));
        for (uint32_t i = 0; i < length; ++i)
            sum += data[at + i];
        at += length;
        // A group closes after LINES_PER_CHECKSUM lines or at the end of the data, so a short last
        // group carries its own checksum.
        if (lines.size() == LINES_PER_CHECKSUM || at == count) {
            int attempts = 0;
            if (!send_group(lines, sum, attempts))
                return false;
            lines.clear();
            // The sum restarts for each group, matching the per-group checksum line.
            sum = 0;
        }
    }
    return true;
}

// One group of lines and its checksum line; false (unreported) when they do not add up.
bool ISP_CLIENT::read_group(size_t bytes, std::vector<uint8_t> &group, uint32_t &sum)
{
    // Rounded up, so a partial last line is counted.
    const size_t line_count = (bytes + UU_CODEC::BYTES_PER_LINE - 1) / UU_CODEC::BYTES_PER_LINE;
    const int timeout_ms = LINE_TIMEOUT_MS + port_.wire_ms(ENCODED_LINE_SIZE);
    bool whole = true;
    std::string line;
    for (size_t index = 0; index < line_count; ++index) {
        if (!port_.read_line(line, timeout_ms))
            return false;
        // Every line is read even after one fails to decode, so the next read is still the
        // checksum line.
        whole = UU_CODEC::decode_line(line, group) && whole;
    }
    if (!port_.read_line(line, timeout_ms))
        return false;
    uint32_t expected = 0;
    sum = 0;
    for (uint8_t byte : group)
        sum += byte;
    // The sum covers whatever decoded, so a group of the wrong size fails even when its sum
    // matches.
    return whole && group.size() == bytes && parse_number(line, expected) && expected == sum;
}

bool ISP_CLIENT::read_memory(uint32_t address, uint32_t count, std::vector<uint8_t> &out)
{
    if (!command_succeeds(format("R %u %u", address, count), 0))
        return false;
    const size_t group_bytes = UU_CODEC::BYTES_PER_LINE * LINES_PER_CHECKSUM;
    for (size_t done = 0; done < count;) {
        const size_t bytes = std::min<size_t>(group_bytes, count - done);
        // group starts empty on each attempt, so bytes from a bad read never reach out.
        for (int attempt = 1;; ++attempt) {
            std::vector<uint8_t> group;
            uint32_t sum = 0;
            if (read_group(bytes, group, sum)) {
                out.insert(out.end(), group.begin(), group.end());
                break;
            }
            if (attempt == GROUP_ATTEMPTS) {
                fail("Read data from 0x%.08X did not arrive intact\n", address + static_cast<uint32_t>(done));
                return false;
            }
            serflash::call_context().message(BOOTPROG_MSG_INFO, "Data lines asked for again\n");
            if (!port_.write("RESEND\r\n"))
                return false;
        }
        done += bytes;
        // Each intact group is acknowledged with OK before the next one is read.
        if (!port_.write("OK\r\n"))
            return false;
    }
    return true;
}

} // namespace bootprog
