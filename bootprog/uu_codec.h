// UU_CODEC: the line encoding the LPC2000 ISP uses for W and R data: a length character, then
// four characters for every three bytes, each character 0x20 plus six bits ('`' for zero).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bootprog {

class UU_CODEC {
public:
    static constexpr size_t BYTES_PER_LINE = 45;

    // One line of at most BYTES_PER_LINE bytes, with CR LF.
    static std::string encode_line(const uint8_t *data, size_t count);
    // Appends the line's bytes; false when it is not a whole line.
    static bool decode_line(const std::string &line, std::vector<uint8_t> &out);
};

} // namespace bootprog
