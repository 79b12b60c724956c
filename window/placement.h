// PLACEMENT: the window placement record and its one-line text form, kept as a setting so the
// window comes back where the user left it. Pure text handling; osw.cpp applies it.
#pragma once

#include <cstdint>
#include <vector>

#include "window/osw.h"

struct PLACEMENT {
    static constexpr const char *FORMAT = "0x%X, %d, (%ld,%ld), (%ld,%ld), (%ld,%ld,%ld,%ld)";
    static constexpr const char *DEFAULT_TEXT = "0x0, 1, (-1,-1), (-1,-1), (345,353,1167,981)";
    enum : int { SHOW_NORMAL = 1, SHOW_MINIMIZED = 2, SHOW_MAXIMIZED = 3, SHOW_NOACTIVATE = 4, SHOW = 5,
                 SHOW_NA = 8, RESTORE = 9 };

    uint32_t flags = 0;
    int show = SHOW_NORMAL;
    long min_x = -1, min_y = -1;
    long max_x = -1, max_y = -1;
    // The normal rectangle in screen coordinates, right and bottom exclusive.
    long left = 0, top = 0, right = 0, bottom = 0;

    // False unless all ten fields were read and the show command is one a window may be
    // restored with (1, 3, 4, 5, 8, 9).
    bool parse(const char *text);
    void format(char *text, int size) const;
    bool maximised() const { return show == SHOW_MAXIMIZED; }
    // Moves the normal rectangle, shrinking it where it is larger, into the one of the screens'
    // available areas that it overlaps most (or, overlapping none, lies nearest), as the
    // system does for a window whose monitor has gone. True when the rectangle changed.
    bool bring_into(const std::vector<OSW::AREA> &screens);
};
