// HEX_DUMP: the hex view's rows over the raw bytes of a LINE_RING's lines, as one stream in
// the order they arrived: the stream offset, 16 bytes in hex and the same bytes as text with
// '.' for anything unprintable. Rows start at multiples of 16 in the stream, so a row keeps
// its bytes while older lines go; bytes that went already are shown blank.
// Lines without raw bytes (the program's own, echoed commands) are not part of the stream.
// Main thread only; a dump is valid while its ring is unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "app/line_ring.h"

class HEX_DUMP {
public:
    static constexpr int BYTES_PER_ROW = 16;

    explicit HEX_DUMP(const LINE_RING &lines) : lines_(lines) {}

    int row_count() const;
    // Row 0 is the oldest; out of range: an empty text.
    std::string row(int index) const;

private:
    uint64_t first_row_offset() const;

    const LINE_RING &lines_;
};
