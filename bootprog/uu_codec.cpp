/*
 * Turns bytes into the ISP's text lines and back. Each line is a length character, then four
 * six-bit characters for each three bytes. Decoding rejects lines that are too short, counts over
 * 45, and characters outside ' ' to '`'.
 */
#include "bootprog/uu_codec.h"

namespace bootprog {

namespace {

char encode_six(uint32_t value)
{
    return value == 0 ? '`' : static_cast<char>(0x20 + value);
}

// Both ' ' and '`' read as zero.
uint32_t decode_six(char c)
{
    return static_cast<uint32_t>(c - 0x20) & 0x3F;
}

} // namespace

std::string UU_CODEC::encode_line(const uint8_t *data, size_t count)
{
    std::string line(1, encode_six(static_cast<uint32_t>(count)));
    line.reserve(2 + (count + 2) / 3 * 4 + 2);
    for (size_t at = 0; at < count; at += 3) {
        uint32_t bits = 0;
        for (size_t i = 0; i < 3; ++i)
            bits = bits << 8 | (at + i < count ? data[at + i] : 0);
        for (int shift = 18; shift >= 0; shift -= 6)
            line += encode_six(bits >> shift & 0x3F);
    }
    line += "\r\n";
    return line;
}

bool UU_CODEC::decode_line(const std::string &line, std::vector<uint8_t> &out)
{
    if (line.empty())
        return false;
    const size_t count = decode_six(line[0]);
    const size_t groups = (count + 2) / 3;
    // A 45-byte line needs 1 + 15 * 4 = 61 characters; anything after them, such as CR LF, is
    // ignored.
    if (count > BYTES_PER_LINE || line.size() < 1 + groups * 4)
        return false;
    size_t produced = 0;
    for (size_t group = 0; group < groups; ++group) {
        uint32_t bits = 0;
        for (size_t i = 0; i < 4; ++i) {
            const char c = line[1 + group * 4 + i];
            if (c < 0x20 || c > 0x60)
                return false;
            bits = bits << 6 | decode_six(c);
        }
        for (int shift = 16; shift >= 0 && produced < count; shift -= 8, ++produced)
            out.push_back(static_cast<uint8_t>(bits >> shift));
    }
    return true;
}

} // namespace bootprog
