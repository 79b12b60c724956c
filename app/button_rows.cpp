/*
 * Lays out action buttons left to right: each is at least six nominal sizes wide, or its caption
 * width plus a quarter if that is wider, and moves to a new row at x 8 when asked or when it would
 * cross the gap before the help button.
 */
#include "app/button_rows.h"

#include <algorithm>

ACTION_BUTTON_ROWS place_action_buttons(const std::vector<ACTION_BUTTON_SPEC> &buttons, int first_x, int limit_x,
                                        int nominal)
{
    constexpr int ROW_START_X = 8;
    constexpr int HELP_GAP = 8;
    ACTION_BUTTON_ROWS rows;
    int x = first_x;
    int row = 0;
    for (const ACTION_BUTTON_SPEC &button : buttons) {
        int width = std::max(6 * nominal, button.caption_width * 100 / 80);
        // Example: nominal 10, caption 100 gives width 125. At x 900 with limit_x 1000 the right
        // end 1025 passes 992, so the button starts row 1 at x 8.
        if (button.new_row || x + width > limit_x - HELP_GAP) {
            ++row;
            x = ROW_START_X;
        }
        rows.places.push_back({x, width, row});
        x += width + nominal;
    }
    rows.extra_rows = row;
    return rows;
}
