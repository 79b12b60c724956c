/*
 * Loads an Intel HEX file into a HEX_IMAGE of two banks, each a BANK_SIZE buffer filled with 0xFF.
 * allocate must run first to supply and clear the buffers. read_file then checks each record's
 * checksum, keeps the upper address from extended linear address records, and stores data through
 * store, which splits records at the bank boundary and widens each bank's bounds. finish rounds
 * each present bank out to whole blocks and sets the two regions, either to the banks' contents or
 * to the whole windows. Lines that do not start with ':' mark sections, and only the requested
 * section is loaded.
 */
#include "serflash/hex_image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

namespace serflash {

namespace {

// Marks that no extended linear address record has been seen since the start or since the last
// end-of-file record; data read in that state is refused.
constexpr uint16_t NO_UPPER_ADDRESS = 0xFFFF;
// The longest record (255 data bytes) is 521 characters; longer lines keep their first part.
constexpr size_t LINE_CAPACITY = 1024;
// Index count + 4, the checksum, reaches at most 259 for a full record.
constexpr size_t RECORD_CAPACITY = 255 + 5; // count, address (2), type, data, checksum

enum RECORD_TYPE : uint8_t { DATA = 0, END_OF_FILE = 1, EXTENDED_LINEAR_ADDRESS = 4 };

struct LINE {
    // One extra character so the terminator always fits after LINE_CAPACITY kept characters.
    char text[LINE_CAPACITY + 1] = {}; // kept line end included, zero-filled behind it
    size_t length = 0;
};

// Reads one line as a text-mode read would deliver it (CR LF becomes LF); characters past the
// capacity are dropped. False at the end of the file.
bool read_line(FILE *file, LINE &line)
{
    // Clearing the whole buffer each time makes decode_pair read zeros past the line instead of
    // leftovers from a longer earlier line.
    std::memset(line.text, 0, sizeof line.text);
    line.length = 0;
    int c = 0;
    bool any = false;
    while ((c = std::getc(file)) != EOF) {
        any = true;
        if (c == '\n') {
            // Only a CR directly before the LF is removed; a CR anywhere else stays in the text.
            if (line.length > 0 && line.text[line.length - 1] == '\r')
                --line.length;
            // A line at capacity loses its LF but stays terminated.
            if (line.length < LINE_CAPACITY)
                line.text[line.length++] = '\n';
            line.text[line.length] = 0;
            return true;
        }
        if (line.length < LINE_CAPACITY)
            line.text[line.length++] = static_cast<char>(c);
    }
    // A last line without an LF still counts; false only when no character at all was read.
    return any;
}

// One character pair as a base-16 number; characters behind the line read as zeros.
uint8_t decode_pair(const LINE &line, size_t position)
{
    char pair[3] = {};
    if (position < LINE_CAPACITY)
        pair[0] = line.text[position];
    if (position + 1 < LINE_CAPACITY)
        pair[1] = line.text[position + 1];
    // strtol stops at the first non-hex character: "1G" gives 1, "G1" gives 0.
    return static_cast<uint8_t>(std::strtol(pair, nullptr, 16));
}

void strip_trailing_space(char *text)
{
    // Applied to section markers so the kept LF and any trailing blanks take no part in the
    // comparison.
    size_t length = std::strlen(text);
    while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1])))
        text[--length] = 0;
}

} // namespace

bool split_file_argument(const char *argument, char (&path)[FILE_PATH_SIZE], const char *&section)
{
    // A path that is too long leaves path and section untouched and reports nothing.
    if (std::strlen(argument) >= FILE_PATH_SIZE)
        return false;
    std::snprintf(path, sizeof path, "%s", argument);
    section = nullptr;
    // Only a comma after the last '/' starts a section: "fw.hex,APP" gives path "fw.hex" and
    // section "APP", while "a,b/fw.hex" has no section. section points into path, so it is valid
    // only while that buffer is.
    char *comma = std::strrchr(path, ',');
    char *slash = std::strrchr(path, '/');
    if (comma != nullptr && (slash == nullptr || comma > slash)) {
        *comma = 0;
        section = comma + 1;
    }
    return true;
}

bool HEX_IMAGE::allocate()
{
    for (int index = 0; index < 2; ++index) {
        ImageBank &target = bank[index];
        // An existing buffer is taken out before the bank is reset, so a repeated allocate reuses
        // it and allocates only when there is none.
        std::unique_ptr<uint8_t[]> data = std::move(target.data);
        target = ImageBank{};
        if (!data)
            data.reset(new (std::nothrow) uint8_t[BANK_SIZE]);
        // A failure on bank 1 leaves bank 0 already set up.
        if (!data)
            return false;
        target.data = std::move(data);
        // 0xFF is the value of erased flash, so gaps between records hold erased bytes.
        std::memset(target.data.get(), 0xFF, BANK_SIZE);
        // Both bounds start at the bank base; the first stored record replaces them with its own
        // range.
        target.low_address = target.end_address = bank_base(index);
    }
    return true;
}

void HEX_IMAGE::store_in_bank(int index, uint32_t address, const uint8_t *bytes, uint32_t count)
{
    ImageBank &target = bank[index];
    // The mask gives the offset within the bank; it relies on BANK_SIZE being a power of two and
    // on each bank base being a multiple of it.
    std::memcpy(target.data.get() + (address & (BANK_SIZE - 1)), bytes, count);
    // The first record sets both bounds and later ones only widen them, so the range also spans
    // any gaps between records.
    if (!target.present) {
        target.low_address = address;
        target.end_address = address + count;
        target.present = true;
    } else {
        target.low_address = std::min(target.low_address, address);
        target.end_address = std::max(target.end_address, address + count);
    }
}

// The caller has checked that the record lies inside the flash; a record that runs from bank 0
// into bank 1 continues at the start of bank 1, as it would on the device.
void HEX_IMAGE::store(uint32_t address, const uint8_t *bytes, uint32_t count)
{
    const uint32_t bank1 = bank_base(1);
    // 16 bytes at bank1 - 4 store 4 bytes at the end of bank 0 and 12 at the start of bank 1.
    if (address < bank1 && address + count > bank1) {
        const uint32_t first_part = bank1 - address;
        store_in_bank(0, address, bytes, first_part);
        store_in_bank(1, bank1, bytes + first_part, count - first_part);
    } else {
        store_in_bank(address >= bank1 ? 1 : 0, address, bytes, count);
    }
}

OUTCOME HEX_IMAGE::read_file(const char *path, const char *section)
{
    FILE *file = std::fopen(path, "r");
    if (file == nullptr) {
        call_context().message(SERFLASH_MSG_ERROR, "Specified file '%s' could not be opened\n", path);
        return OUTCOME::ABORTED;
    }
    // Every failure below reports, then closes the file.
    const auto abort_reading = [file] {
        std::fclose(file);
        return OUTCOME::ABORTED;
    };
    CALL_CONTEXT &call = call_context();
    uint16_t upper_address = NO_UPPER_ADDRESS;
    bool inside_section = false;
    LINE line;
    uint8_t record[RECORD_CAPACITY] = {};
    while (read_line(file, line)) {
        // A blank line holds only its LF (length 1) and is skipped.
        if (line.length < 2)
            continue;
        if (line.text[0] != ':') {
            strip_trailing_space(line.text);
            if (section == nullptr) {
                call.message(SERFLASH_MSG_ERROR,
                             "Specified file '%s' has section marker '%s', but no section was specified\n", path,
                             line.text);
                return abort_reading();
            }
            // Each marker switches the section on or off, ignoring case, so one section may appear
            // in several pieces.
            inside_section = strcasecmp(line.text, section) == 0;
            continue;
        }
        // Records outside the requested section are skipped before their checksum is checked.
        if (section != nullptr && !inside_section)
            continue;
        const uint32_t count = decode_pair(line, 1);
        uint8_t sum = 0;
        // Pairs start after ':' at position 1; the sum covers count, address, type and data,
        // leaving the last byte as the checksum.
        for (uint32_t index = 0; index < count + 5; ++index) {
            record[index] = decode_pair(line, 1 + 2 * index);
            if (index < count + 4)
                sum = static_cast<uint8_t>(sum + record[index]);
        }
        // The checksum makes the byte sum zero: ":0300300002337A1E" sums to 0xE2, and -0xE2 is
        // 0x1E.
        if (static_cast<uint8_t>(-sum) != record[count + 4]) {
            call.message(SERFLASH_MSG_ERROR, "HEX file parity error\r\n");
            return abort_reading();
        }
        switch (record[3]) {
        case DATA: {
            if (upper_address == NO_UPPER_ADDRESS) {
                call.message(SERFLASH_MSG_ERROR, "Data found without destination address\r\n");
                return abort_reading();
            }
            // The record's 16-bit address goes below the upper address: upper 0x0800 with record
            // address 0x1234 gives 0x08001234.
            const uint32_t address = static_cast<uint32_t>(upper_address) << 16 | record[1] << 8 | record[2];
            // A record must lie wholly inside the flash: bytes past its end could not be programmed.
            if (address < FLASH_BASE || address >= FLASH_END || count > FLASH_END - address) {
                call.message(SERFLASH_MSG_ERROR, "Destination adrress is out of range\r\n");
                return abort_reading();
            }
            store(address, record + 4, count);
            break;
        }
        case END_OF_FILE:
            // Reading continues after an end-of-file record, so a later section may follow, but
            // its data needs a new extended address record.
            upper_address = NO_UPPER_ADDRESS;
            break;
        case EXTENDED_LINEAR_ADDRESS:
            upper_address = static_cast<uint16_t>(record[4] << 8 | record[5]);
            break;
        // Other record types, such as start addresses, pass the checksum check and are ignored.
        default:
            break;
        }
    }
    std::fclose(file);
    // This also catches a requested section that never appeared or held no data.
    if (!bank[0].present && !bank[1].present) {
        call.message(SERFLASH_MSG_ERROR, "No active banks defined in %s, or specified section is not present\r\n",
                     path);
        return OUTCOME::ABORTED;
    }
    return OUTCOME::FINISHED;
}

void HEX_IMAGE::finish(bool whole_windows)
{
    for (ImageBank &target : bank) {
        if (!target.present)
            continue;
        // With 256-byte blocks, contents from 0x08000010 to 0x08000310 round out to 0x08000000
        // through 0x08000400, which is 4 blocks; the masks require BLOCK_SIZE to be a power of
        // two.
        target.low_address &= ~(BLOCK_SIZE - 1);
        target.end_address = (target.end_address + BLOCK_SIZE - 1) & ~(BLOCK_SIZE - 1);
        target.block_count = static_cast<uint16_t>((target.end_address - target.low_address) / BLOCK_SIZE);
    }
    if (whole_windows) {
        use_whole_windows();
        return;
    }
    // Without whole windows, each region covers exactly its bank's rounded contents.
    for (int index = 0; index < 2; ++index)
        region[index] = REGION{bank[index].low_address, bank[index].block_count};
}

void HEX_IMAGE::use_whole_windows()
{
    // Each region spans its whole bank window, BLOCKS_PER_BANK blocks from bank_base;
    // fit_image_to_flash can then trim it to the part's flash.
    for (int index = 0; index < 2; ++index)
        region[index] = REGION{bank_base(index), BLOCKS_PER_BANK};
}

} // namespace serflash
