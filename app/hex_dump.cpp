/*
 * Builds the hex view's rows on demand from a LINE_RING and caches nothing. Every row position
 * comes from the stream offsets the ring reports. row_count and row both place the grid through
 * first_row_offset. row collects one row's bytes by walking lines from the one holding its start,
 * then append_row formats them.
 */
#include "app/hex_dump.h"

#include <array>
#include <cinttypes>
#include <cstdio>

namespace {

constexpr int NO_BYTE = -1;

// Writes an 8-digit hex offset, then 16 hex cells with an extra space after the eighth, then the
// text column. NO_BYTE cells print as blanks in both parts.
void append_row(std::string &out, uint64_t offset, const std::array<int, HEX_DUMP::BYTES_PER_ROW> &bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%08" PRIX64 " ", offset);
    out += text;
    for (int i = 0; i < HEX_DUMP::BYTES_PER_ROW; ++i) {
        if (i == HEX_DUMP::BYTES_PER_ROW / 2)
            out += ' ';
        int byte = bytes[static_cast<size_t>(i)];
        if (byte == NO_BYTE)
            std::snprintf(text, sizeof text, "   ");
        else
            std::snprintf(text, sizeof text, " %02X", static_cast<unsigned>(byte));
        out += text;
    }
    out += "  ";
    for (int byte : bytes)
        out += byte == NO_BYTE ? ' ' : byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
}

} // namespace

uint64_t HEX_DUMP::first_row_offset() const
{
    // Rounds the oldest kept byte's offset down to a multiple of 16, so rows keep fixed starting
    // points; e.g. 37 gives 32.
    return lines_.raw_offset(0) / BYTES_PER_ROW * BYTES_PER_ROW;
}

int HEX_DUMP::row_count() const
{
    uint64_t end = lines_.raw_end();
    uint64_t first = lines_.raw_offset(0);
    if (lines_.empty() || end == first)
        return 0;
    // Ceiling division counted from the rounded start: with the oldest kept byte at 37 and the end
    // at 70, (70 - 32 + 15) / 16 gives 3 rows.
    return static_cast<int>((end - first_row_offset() + BYTES_PER_ROW - 1) / BYTES_PER_ROW);
}

std::string HEX_DUMP::row(int index) const
{
    if (index < 0 || index >= row_count())
        return {};
    uint64_t start = first_row_offset() + static_cast<uint64_t>(index) * BYTES_PER_ROW;
    std::array<int, BYTES_PER_ROW> bytes;
    bytes.fill(NO_BYTE);
    uint64_t kept_from = lines_.raw_offset(0);
    // The search starts at the row start, or at the oldest kept byte when the row begins before
    // it. Earlier cells stay NO_BYTE and print blank.
    int line = lines_.line_at_raw_offset(start > kept_from ? start : kept_from);
    for (; line >= 0 && line < lines_.count(); ++line) {
        uint64_t offset = lines_.raw_offset(line);
        if (offset >= start + BYTES_PER_ROW)
            break;
        std::string_view raw = lines_.raw(line);
        for (size_t i = 0; i < raw.size(); ++i, ++offset)
            if (offset >= start && offset < start + BYTES_PER_ROW)
                bytes[static_cast<size_t>(offset - start)] = static_cast<unsigned char>(raw[i]);
    }
    std::string out;
    append_row(out, start, bytes);
    return out;
}
