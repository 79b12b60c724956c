// CONSOLE_SELECTION: the part of the console text the user selected with the mouse. Its ends
// name lines by their number in the ring (LINE_RING::number), not by screen row, so the
// selection stays on the same text while new lines scroll it up; lines that leave the ring
// leave the selection. Columns count in the plain text of a line (console_plain_text).
// Main thread only.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/line_ring.h"

struct CONSOLE_POSITION {
    int64_t line = 0;
    int column = 0;
    auto operator<=>(const CONSOLE_POSITION &) const = default;
};

class CONSOLE_SELECTION {
public:
    // What a press selects and a drag then extends by: characters, words (a double click) or
    // whole lines (a triple click).
    enum class UNIT { CHARACTER, WORD, LINE };

    // plain: the plain text of the line at `at`.
    void start(CONSOLE_POSITION at, UNIT unit, std::string_view plain);
    void extend(CONSOLE_POSITION to, std::string_view plain);
    void clear() { active_ = false; }
    bool empty() const { return !active_ || first() == last(); }

    // The ordered ends: first is inside the selection, last just behind it.
    CONSOLE_POSITION first() const { return std::min(anchor_first_, head_first_); }
    CONSOLE_POSITION last() const { return std::max(anchor_last_, head_last_); }

    // Cuts off the lines before first_kept (they left the ring); clears when none remain.
    void keep_from(int64_t first_kept);
    // The selected columns [start, end) of a line whose plain text has length characters;
    // false when the line holds none of the selection.
    bool columns_in(int64_t line, int length, int &start, int &end) const;
    // The selected plain text, lines joined by LF.
    std::string text(const LINE_RING &lines) const;

private:
    void unit_bounds(CONSOLE_POSITION at, std::string_view plain, CONSOLE_POSITION &from, CONSOLE_POSITION &to) const;

    bool active_ = false;
    UNIT unit_ = UNIT::CHARACTER;
    CONSOLE_POSITION anchor_first_;
    CONSOLE_POSITION anchor_last_;
    CONSOLE_POSITION head_first_;
    CONSOLE_POSITION head_last_;
};
