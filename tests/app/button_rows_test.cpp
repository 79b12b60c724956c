// User action buttons wrap into rows before the help button and where the file asks.
#include <gtest/gtest.h>

#include "app/button_rows.h"

namespace {

TEST(ButtonRows, NarrowWindowWrapsTwelveActionsIntoRows)
{
    const int S = 10;
    std::vector<ACTION_BUTTON_SPEC> twelve(12, ACTION_BUTTON_SPEC{40, false}); // 6S = 60 wins over 50
    ACTION_BUTTON_ROWS rows = place_action_buttons(twelve, 300, 560, S);
    ASSERT_EQ(rows.places.size(), 12u);
    // Row 0 holds 300 and 370 and 440 (440 + 60 = 500 <= 552), row 1 starts at 8.
    EXPECT_EQ(rows.places[0].x, 300);
    EXPECT_EQ(rows.places[2].x, 440);
    EXPECT_EQ(rows.places[2].row, 0);
    EXPECT_EQ(rows.places[3].x, 8);
    EXPECT_EQ(rows.places[3].row, 1);
    EXPECT_EQ(rows.places[3].width, 60);
    // 8, 78, ..., 498 fit (498 + 60 = 558 > 552 does not): seven per full row.
    EXPECT_EQ(rows.places[9].row, 1);
    EXPECT_EQ(rows.places[10].row, 2);
    EXPECT_EQ(rows.extra_rows, 2);
}

TEST(ButtonRows, WideCaptionsAndNewRowMarks)
{
    std::vector<ACTION_BUTTON_SPEC> buttons = {{200, false}, {10, true}, {10, false}};
    ACTION_BUTTON_ROWS rows = place_action_buttons(buttons, 100, 2000, 10);
    EXPECT_EQ(rows.places[0].width, 250); // caption x 100 / 80
    EXPECT_EQ(rows.places[1].row, 1);
    EXPECT_EQ(rows.places[1].x, 8);
    EXPECT_EQ(rows.places[2].x, 78);
    EXPECT_EQ(rows.extra_rows, 1);
    EXPECT_EQ(place_action_buttons({}, 100, 2000, 10).extra_rows, 0);
}

} // namespace
