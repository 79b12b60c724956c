// HEX_IMAGE: the simulator's own Intel HEX reader and writer. It is kept apart from the
// project's programming library on purpose: the simulator checks that library, so it must not
// share its parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class HEX_IMAGE {
public:
    // Receives each data record at its full 32-bit address; returns false (with a reason) to
    // stop reading.
    using SINK = std::function<bool(uint32_t address, const uint8_t *data, size_t length,
                                    std::string &error)>;

    // Reads data (type 0), end-of-file (1) and extended linear address (4) records; types 2,
    // 3 and 5 are skipped. Any malformed line or wrong checksum fails with its line number.
    static bool read(const std::string &path, const SINK &sink, std::string &error);

    // Writes data at base as 16-byte records with extended linear address records where the
    // upper 16 bits change, then the end-of-file record.
    static bool write(const std::string &path, uint32_t base, const std::vector<uint8_t> &data,
                      std::string &error);
};
