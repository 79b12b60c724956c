// CONSOLE_SEARCH: finds a text in the console's lines, from a position towards older or newer
// lines. The search ignores case unless the text holds a capital letter. It reads each line's
// text in place and reuses one buffer for the rare line with colour escapes or tabs, so a scan
// of a million lines allocates nothing per line. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/console_selection.h"
#include "app/line_ring.h"

struct CONSOLE_MATCH {
    int64_t line = -1; // LINE_RING::number of the line; -1 when nothing was found
    int column = 0;
    int length = 0;
    bool found() const { return line >= 0; }
};

class CONSOLE_SEARCH {
public:
    enum class DIRECTION { OLDER, NEWER };

    void set_text(std::string_view text);
    const std::string &text() const { return needle_; }
    bool match_case() const { return match_case_; }

    // The nearest match strictly before (OLDER) or after (NEWER) from, in the order of lines
    // and columns; a from beyond the newest line makes OLDER start with the newest line.
    CONSOLE_MATCH find(const LINE_RING &lines, CONSOLE_POSITION from, DIRECTION direction);

private:
    // The first match at or after column start of the text, or -1.
    int find_from(std::string_view text, size_t start) const;
    // The last match that begins before column limit, or -1.
    int find_before(std::string_view text, int limit) const;

    std::string needle_;
    bool match_case_ = false;
    std::string buffer_;
};
