/*
 * Reads an Intel HEX file into a flash image of CAPACITY bytes that starts erased to 0xFF, marks
 * which PAGE_SIZE pages any data record touched, and writes the vector-table checksum word.
 * allocate has to run before read_file or store. Lines not starting with ':' are section markers,
 * and when a section is asked for, only records after a matching marker are stored.
 */
#include "bootprog/lpc_image.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "bootprog/bootprog.h"

namespace bootprog {

namespace {

// The longest record (255 data bytes) is 521 characters; longer lines keep their first part.
constexpr size_t LINE_CAPACITY = 1024;
constexpr size_t RECORD_CAPACITY = 255 + 5; // count, address (2), type, data, checksum

enum RECORD_TYPE : uint8_t {
    DATA = 0,
    END_OF_FILE = 1,
    EXTENDED_SEGMENT_ADDRESS = 2,
    EXTENDED_LINEAR_ADDRESS = 4
};

// One line without its line end; characters past the capacity are dropped. False at the end.
bool read_line(FILE *file, char (&line)[LINE_CAPACITY + 1])
{
    size_t length = 0;
    int c = 0;
    bool any = false;
    // Characters past the capacity are still consumed, so the next call starts at the next line.
    while ((c = std::getc(file)) != EOF && c != '\n') {
        any = true;
        if (length < LINE_CAPACITY)
            line[length++] = static_cast<char>(c);
    }
    // Trailing whitespace, including the CR of CR LF files, is cut.
    while (length > 0 && std::isspace(static_cast<unsigned char>(line[length - 1])))
        --length;
    line[length] = 0;
    // A blank line still returns true; only end of file with nothing read stops the caller's loop.
    return any || c == '\n';
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The record's bytes after ':'; false when the line is too short or not hexadecimal.
bool decode_record(const char *line, uint8_t (&record)[RECORD_CAPACITY], size_t &size)
{
    const size_t digits = std::strlen(line + 1);
    // At least 10 digits cover count, two address bytes, type and checksum; the final test rejects
    // a count byte that disagrees with the digits, so ":00000001FF" passes with 5 bytes and count
    // 0.
    if (digits < 10 || digits % 2 != 0 || digits / 2 > RECORD_CAPACITY)
        return false;
    size = digits / 2;
    for (size_t index = 0; index < size; ++index) {
        const int high = hex_value(line[1 + 2 * index]);
        const int low = hex_value(line[2 + 2 * index]);
        if (high < 0 || low < 0)
            return false;
        record[index] = static_cast<uint8_t>(high << 4 | low);
    }
    return size == static_cast<size_t>(record[0]) + 5;
}

bool checksum_ok(const uint8_t (&record)[RECORD_CAPACITY], size_t size)
{
    // In a valid record all bytes, checksum included, add to zero modulo 256.
    uint8_t sum = 0;
    for (size_t index = 0; index < size; ++index)
        sum = static_cast<uint8_t>(sum + record[index]);
    return sum == 0;
}

} // namespace

bool LPC_IMAGE::allocate()
{
    data_.reset(new (std::nothrow) uint8_t[CAPACITY]);
    if (!data_)
        return false;
    std::memset(data_.get(), 0xFF, CAPACITY);
    // One flag per page; the flags, not the 0xFF bytes, tell written data from erased memory.
    present_.assign(CAPACITY / PAGE_SIZE, false);
    end_address_ = 0;
    return true;
}

void LPC_IMAGE::store(uint32_t address, const uint8_t *bytes, uint32_t count)
{
    if (count == 0)
        return;
    std::memcpy(data_.get() + address, bytes, count);
    // Every page touched even partly is marked, so bytes straddling a page boundary mark both
    // pages.
    for (uint32_t page = address / PAGE_SIZE; page <= (address + count - 1) / PAGE_SIZE; ++page)
        present_[page] = true;
    // end_address_ is one past the highest byte stored.
    end_address_ = std::max(end_address_, address + count);
}

uint32_t LPC_IMAGE::present_bytes() const
{
    uint32_t count = 0;
    for (bool page : present_)
        count += page ? PAGE_SIZE : 0;
    return count;
}

serflash::OUTCOME LPC_IMAGE::read_file(const char *path, const char *section)
{
    serflash::CALL_CONTEXT &call = serflash::call_context();
    FILE *file = std::fopen(path, "r");
    if (file == nullptr) {
        call.message(BOOTPROG_MSG_ERROR, "Specified file '%s' could not be opened\n", path);
        return serflash::OUTCOME::ABORTED;
    }
    const auto abort_reading = [file] {
        std::fclose(file);
        return serflash::OUTCOME::ABORTED;
    };
    uint32_t base = 0;
    bool inside_section = false;
    char line[LINE_CAPACITY + 1] = {};
    uint8_t record[RECORD_CAPACITY] = {};
    while (read_line(file, line)) {
        if (line[0] == 0)
            continue;
        if (line[0] != ':') {
            // A marker when no section was asked for ends the read with an error.
            if (section == nullptr) {
                call.message(BOOTPROG_MSG_ERROR,
                             "Specified file '%s' has section marker '%s', but no section was specified\n", path, line);
                return abort_reading();
            }
            // Each marker switches storing on or off until the next marker, comparing without
            // letter case.
            inside_section = strcasecmp(line, section) == 0;
            continue;
        }
        if (section != nullptr && !inside_section)
            continue;
        size_t size = 0;
        if (!decode_record(line, record, size) || !checksum_ok(record, size)) {
            call.message(BOOTPROG_MSG_ERROR, "HEX file parity error\r\n");
            return abort_reading();
        }
        const uint32_t count = record[0];
        switch (record[3]) {
        case DATA: {
            // The record's 16-bit offset is added to the base from the last extended address
            // record; a type 2 record holding 0x1000 gives base 0x10000.
            const uint32_t address = base + (static_cast<uint32_t>(record[1]) << 8 | record[2]);
            // Written as count > CAPACITY - address so that address + count cannot overflow.
            if (address >= CAPACITY || count > CAPACITY - address) {
                call.message(BOOTPROG_MSG_ERROR, "Destination adrress is out of range\r\n");
                return abort_reading();
            }
            store(address, record + 4, count);
            break;
        }
        case END_OF_FILE:
            // An end-of-file record only resets the base; reading goes on, so later records still
            // count.
            base = 0;
            break;
        case EXTENDED_SEGMENT_ADDRESS:
            base = (static_cast<uint32_t>(record[4]) << 8 | record[5]) << 4;
            break;
        case EXTENDED_LINEAR_ADDRESS:
            base = (static_cast<uint32_t>(record[4]) << 8 | record[5]) << 16;
            break;
        // Other record types, such as start addresses, are ignored.
        default:
            break;
        }
    }
    std::fclose(file);
    if (empty()) {
        call.message(BOOTPROG_MSG_ERROR, "No active banks defined in %s, or specified section is not present\r\n",
                     path);
        return serflash::OUTCOME::ABORTED;
    }
    return serflash::OUTCOME::FINISHED;
}

bool LPC_IMAGE::patch_vector_checksum(uint32_t &checksum)
{
    // Page 0 holds the vector words, so without it nothing is patched.
    if (!present_[0])
        return false;
    // The part is little-endian whatever this machine is.
    uint8_t *bytes = data_.get();
    uint32_t sum = 0;
    for (uint32_t offset = 0; offset < VECTOR_WORDS * 4; offset += 4)
        if (offset != CHECKSUM_OFFSET)
            sum += static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
                   static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
    // The negated sum makes all VECTOR_WORDS words, the checksum included, add to zero modulo
    // 2^32.
    checksum = 0u - sum;
    // Stored lowest byte first, matching the little-endian reads above.
    for (uint32_t index = 0; index < 4; ++index)
        bytes[CHECKSUM_OFFSET + index] = static_cast<uint8_t>(checksum >> (8 * index));
    return true;
}

} // namespace bootprog
