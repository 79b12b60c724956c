// Where the user action buttons go: after the built-in buttons of the first row, wrapping
// into further rows before they would reach the help button, or where the device file asks
// for a new row. Pure arithmetic, so the wrapping can be checked without a window.
#pragma once

#include <vector>

struct ACTION_BUTTON_SPEC {
    int caption_width = 0; // pixels in the button font
    bool new_row = false;  // the action's cr attribute
};

struct ACTION_BUTTON_PLACE {
    int x = 0;
    int width = 0;
    int row = 0; // 0 = the first row of the bar
};

struct ACTION_BUTTON_ROWS {
    std::vector<ACTION_BUTTON_PLACE> places;
    int extra_rows = 0;
};

// first_x: where the first action button may start on row 0; limit_x: the help button's x;
// nominal: the button font's nominal size S.
ACTION_BUTTON_ROWS place_action_buttons(const std::vector<ACTION_BUTTON_SPEC> &buttons, int first_x, int limit_x,
                                        int nominal);
