/*
 * Writes a run of bytes either as Intel HEX text or as raw binary. write walks the run and puts
 * out records through write_record: an extended linear address record (type 4) before the first
 * data and again whenever the upper 16 address bits change, data records (type 0) of at most 16
 * bytes, and finally the end record (type 1). Both writers clear errno after opening the file and
 * hand the stream to finish. finish turns a stream error or a failed close into an errno value and
 * removes the unfinished file.
 */
#include "serflash/hex_writer.h"

#include <cerrno>
#include <cstdio>

namespace serflash {

static constexpr size_t RECORD_BYTES = 16;

void HEX_WRITER::write_record(FILE *file, uint8_t type, uint16_t offset, const uint8_t *data, size_t count)
{
    // The checksum is the two's complement of the low byte of the summed count, offset bytes, type
    // and data. For example, the end record sums to 1, so it ends in FF.
    unsigned sum = static_cast<unsigned>(count) + (offset >> 8) + (offset & 0xFF) + type;
    std::fprintf(file, ":%02X%04X%02X", static_cast<unsigned>(count), offset, type);
    for (size_t index = 0; index < count; ++index) {
        std::fprintf(file, "%02X", data[index]);
        sum += data[index];
    }
    // The outer mask turns a zero sum into 00 rather than 0x100.
    std::fprintf(file, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
}

int HEX_WRITER::finish(FILE *file, const char *path)
{
    // The writers cleared errno after opening, so a nonzero errno here comes from the writes; EIO
    // covers a flagged stream without one.
    const bool failed = std::ferror(file) != 0;
    int error = failed ? (errno != 0 ? errno : EIO) : 0;
    // The file is always closed; a close error is reported only when no earlier error was.
    if (std::fclose(file) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    if (error != 0)
        std::remove(path);
    return error;
}

int HEX_WRITER::write(const char *path, uint32_t address, const uint8_t *bytes, size_t count)
{
    FILE *file = std::fopen(path, "w");
    if (file == nullptr)
        return errno;
    errno = 0;
    uint32_t upper = 0;
    bool upper_written = false;
    // With count 0 no data record is written, only the end record.
    for (size_t offset = 0; offset < count;) {
        const uint32_t at = address + static_cast<uint32_t>(offset);
        // The first pass always writes an upper record. For address 0x08000000, upper is 0x0800,
        // written as the bytes 08 00.
        if (!upper_written || at >> 16 != upper) {
            upper = at >> 16;
            const uint8_t upper_bytes[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
            write_record(file, 4, 0, upper_bytes, 2);
            upper_written = true;
        }
        // A record never crosses a 64 KiB boundary, so its 16-bit offset stays valid.
        size_t length = count - offset < RECORD_BYTES ? count - offset : RECORD_BYTES;
        // Example: at 0x0800FFF8, to_boundary is 8, so the record carries 8 bytes; the next pass
        // starts at 0x08010000 and writes upper 0x0801.
        const size_t to_boundary = 0x10000 - (at & 0xFFFF);
        if (length > to_boundary)
            length = to_boundary;
        write_record(file, 0, static_cast<uint16_t>(at & 0xFFFF), bytes + offset, length);
        offset += length;
    }
    write_record(file, 1, 0, nullptr, 0);
    return finish(file, path);
}

int HEX_WRITER::write_binary(const char *path, const uint8_t *bytes, size_t count)
{
    FILE *file = std::fopen(path, "wb");
    if (file == nullptr)
        return errno;
    errno = 0;
    // A short write leaves the stream's error indicator set, which finish turns into the returned
    // error.
    std::fwrite(bytes, 1, count, file);
    return finish(file, path);
}

} // namespace serflash
