// HEX_WRITER: writes a run of bytes as an Intel HEX file (16-byte data records, an extended
// linear address record wherever the upper 16 address bits change, the end-of-file record),
// the form the loader reads back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace serflash {

class HEX_WRITER {
public:
    // Returns 0, or the errno of the failure; a file that could not be completed is removed.
    static int write(const char *path, uint32_t address, const uint8_t *bytes, size_t count);

    // Raw bytes, for a name ending in ".bin"; the same result.
    static int write_binary(const char *path, const uint8_t *bytes, size_t count);

private:
    static void write_record(FILE *file, uint8_t type, uint16_t offset, const uint8_t *data, size_t count);
    static int finish(FILE *file, const char *path);
};

} // namespace serflash
