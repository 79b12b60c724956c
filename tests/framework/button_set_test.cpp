/*
 * Exercises BV::BUTTON_SET on the ControlsTest surface: uids as slots, polling of clicks,
 * measuring and placing rows, radio groups, and fatal misuse. The add helper gives each button a
 * caption, the fixture font and flags. click_button goes through the fixture's click at the
 * button's centre, so hit testing is involved, while set.click(uid) acts on the button directly.
 * Radio-group changes settle only when draw_all runs, which is why the group tests call it between
 * clicks and checks.
 */
#include "framework/button_set.h"

#include <vector>

#include "controls_fixture.h"

using BV::BUTTON;
using BV::BUTTON_SET;

namespace {

class ButtonSet : public ControlsTest {
protected:
    // Font and flags are set after add because both are addressed by the uid that add has just
    // placed.
    void add(int uid, const char *caption, uint32_t flags = 0) {
        set.add(uid, caption);
        set.set_font(uid, &font);
        set.set_flags(uid, flags);
    }
    // The centre of a placed button, in surface coordinates.
    static void centre(const BUTTON &b, int &x, int &y) {
        // Placed coordinates are relative to the button's pane; adding the pane's x1 and y1 gives
        // surface coordinates for the click.
        x = b.placed_pane().x1 + (b.placed_x() + b.placed_right()) / 2;
        y = b.placed_pane().y1 + (b.placed_y() + b.placed_bottom()) / 2;
    }
    void click_button(int uid) {
        int x = 0, y = 0;
        centre(*set.find(uid), x, y);
        EXPECT_TRUE(click(set, x, y));
    }

    BUTTON_SET set;
};

}  // namespace

// A uid must equal the slot it lands in, as the death test shows for add(5) on an empty set. find
// reports the slot, or -1 when the uid is absent. After remove(1), slot 1 is free again and uid 1
// can be added back.
TEST_F(ButtonSet, UidsAreTheSlotsInOrderOfAdding) {
    add(0, "A");
    add(1, "B");
    add(2, "C");
    int slot = -1;
    EXPECT_NE(set.find(1, &slot), nullptr);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(set.find(7, &slot), nullptr);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(set.child_count(), 3);
    set.remove(1);
    EXPECT_EQ(set.child_count(), 2);
    add(1, "B again");  // the freed slot is the first free one
    EXPECT_STREQ(set.find(1)->caption(), "B again");
}

// Clicking 2 then 1 still yields 2 from poll_change_any, because the one-shot button 1 is reported
// only by poll_oneshot_any. Each poll consumes what it reports. changed_state gives the new state
// once and 0 afterwards, and unchanged_or_off is true both for a change to off and for no change.
TEST_F(ButtonSet, PollingFindsTheFirstPendingButton) {
    add(0, "A");
    add(1, "Go", BV::BF_ONESHOT);
    add(2, "C");
    int state = -1;
    EXPECT_EQ(set.poll_change_any(&state), BUTTON_SET::NO_UID);
    EXPECT_EQ(set.poll_oneshot_any(), BUTTON_SET::NO_UID);
    set.click(2);
    set.click(1);
    EXPECT_EQ(set.poll_change_any(&state), 2);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(set.poll_change_any(&state), BUTTON_SET::NO_UID);
    EXPECT_EQ(set.poll_oneshot_any(), 1);
    EXPECT_EQ(set.poll_oneshot_any(), BUTTON_SET::NO_UID);
    set.click(0);
    EXPECT_EQ(set.changed_state(0), 1);
    EXPECT_EQ(set.changed_state(0), 0);
    set.click(0);
    EXPECT_TRUE(set.unchanged_or_off(0));  // changed, but off
    EXPECT_TRUE(set.unchanged_or_off(0));  // unchanged
}

// Without a pane, layout only measures, so no button gets a pane or a position.
TEST_F(ButtonSet, MeasuringWithoutAPaneMovesNothing) {
    add(0, "One");
    add(1, "Two", BV::BF_ROW_END);
    add(2, "Three");
    int width = 0, height = 0;
    set.layout(nullptr, &width, &height);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_EQ(set.find(0)->placed_pane().window, nullptr);
    EXPECT_EQ(set.find(2)->placed_right(), 0);

    int w = 0, h = 0;
    set.find(2)->preferred_size(w, h);
    int dx = 0, dy = 0, left = 0, right = 0, top = 0, bottom = 0;
    set.find(2)->shadow_offset(dx, dy);
    set.find(2)->margins(left, right, top, bottom);
    // Two rows: the second row's top margin, both preferred heights, the first row's bottom
    // margin and the last row's shadow.
    EXPECT_EQ(height, h + bottom + top + h + dy);
    // Spacing is given in em heights and read back in pixels, with the top at 1.0 em and the
    // bottom at 0.5 em. For an em of 14 the height grows by 14 + 7 = 21.
    set.set_spacing(2, 0, 0, 1.0, 0.5);
    int spaced = 0;
    set.layout(nullptr, nullptr, &spaced);
    EXPECT_EQ(spaced, height + font.em_height() + static_cast<int>(std::lround(font.em_height() * 0.5)));
    set.spacing(2, left, right, top, bottom);
    EXPECT_EQ(top, font.em_height());
}

// Equal captions must get equal widths, gaps may differ by at most one pixel of rounding, and the
// last button with its shadow must stay inside the pane.
TEST_F(ButtonSet, ARowOfEqualButtonsIsSpreadEvenly) {
    add(0, "Left");
    add(1, "Left");
    add(2, "Left");
    PANE *pane = sub_pane(surface, 10, 10, 389, 80);
    int width = 0;
    set.layout(pane, &width, nullptr);
    EXPECT_LT(width, pane->width);
    std::vector<int> widths, gaps;
    for (int uid = 0; uid < 3; ++uid) {
        const BUTTON &b = *set.find(uid);
        widths.push_back(b.placed_right() - b.placed_x());
        if (uid > 0) {
            gaps.push_back(b.placed_x() - set.find(uid - 1)->placed_right());
        }
    }
    EXPECT_EQ(widths[0], widths[1]);
    EXPECT_EQ(widths[1], widths[2]);
    EXPECT_LE(std::abs(gaps[0] - gaps[1]), 1);
    EXPECT_GE(set.find(0)->placed_x(), 0);
    int dx = 0, dy = 0;
    set.find(2)->shadow_offset(dx, dy);
    EXPECT_LE(set.find(2)->placed_right() + dx, pane->width - 1);
    free_pane(pane);
}

// Two clicks within one frame leave both buttons on until draw_all keeps only the newer one. A
// real click on the other button moves the selection, and draw_all returns true after it.
TEST_F(ButtonSet, TheNewestButtonOfARadioGroupStaysOn) {
    add(0, "Serial", BV::bf_group(1));
    add(1, "TCP", BV::bf_group(1));
    add(2, "Other");
    set.layout(surface, nullptr, nullptr);
    set.draw_all();
    set.click(0);
    set.click(1);  // both on in the same frame; 1 is newer
    set.draw_all();
    EXPECT_EQ(set.state(0), 0);
    EXPECT_EQ(set.state(1), 1);
    EXPECT_EQ(set.group_selection(1), 1);

    click_button(0);  // a click switches the selection over
    EXPECT_TRUE(set.draw_all());
    EXPECT_EQ(set.state(0), 1);
    EXPECT_EQ(set.state(1), 0);
    click_button(0);  // and cannot switch the selected button off
    set.draw_all();
    EXPECT_EQ(set.state(0), 1);
    EXPECT_EQ(set.group_selection(1), 0);
}

// select returns the group's previous selection: -1 when there was none, and -1 for a button
// outside any group. A later set_state loses to the selection's newer stamp, so button 0 comes on
// only through select.
TEST_F(ButtonSet, SelectMovesTheSelectionOfAGroup) {
    add(0, "A", BV::bf_group(2));
    add(1, "B", BV::bf_group(2));
    add(2, "C");
    set.layout(surface, nullptr, nullptr);
    EXPECT_EQ(set.select(1), -1);
    EXPECT_EQ(set.select(1), 1);
    EXPECT_EQ(set.select(2), -1);  // outside any group
    set.draw_all();
    EXPECT_EQ(set.state(1), 1);
    set.set_state(0, 1);
    set.draw_all();  // the selection's stamp is newer
    EXPECT_EQ(set.state(0), 0);
    EXPECT_EQ(set.select(0), 1);
    set.draw_all();
    EXPECT_EQ(set.state(0), 1);
    EXPECT_EQ(set.state(1), 0);
}

// The group's buttons are inset from the left edge, with a as the group's first button at x 7
// while c sits at 0. The column 3 pixels left of a shows the group's yellow background, which does
// not reach below the ungrouped c.
TEST_F(ButtonSet, AGroupHasAYellowBackgroundAndItsButtonsAreInset) {
    add(0, "C", BV::BF_ROW_END);
    add(1, "A", BV::bf_group(1));
    add(2, "B", BV::bf_group(1));
    fill(surface, 0xFF000000);
    set.layout(surface, nullptr, nullptr);
    const BUTTON &c = *set.find(0);
    const BUTTON &a = *set.find(1);
    const BUTTON &b = *set.find(2);
    EXPECT_EQ(c.placed_x(), 0);
    EXPECT_EQ(a.placed_x(), 7);
    EXPECT_EQ(a.placed_right() - a.placed_x(), b.placed_right() - b.placed_x());
    EXPECT_EQ(a.placed_y(), b.placed_y());
    set.draw_all();
    const int middle = (a.placed_y() + a.placed_bottom()) / 2;
    EXPECT_EQ(pixel(a.placed_x() - 3, middle), 0xFFFFFF00u);
    EXPECT_NE(pixel(c.placed_x() + 1, c.placed_bottom() + 4), 0xFFFFFF00u);
}

using ButtonSetDeathTest = ButtonSet;

// Each misuse must end the process with the asserted condition in its message: a uid that is not
// the next slot, a full set, NO_UID, a removed uid, a null or foreign button, and remove_at past
// the table.
TEST_F(ButtonSetDeathTest, MisusedUidsAreFatal) {
    EXPECT_DEATH(set.add(5, "Five"), "b == UID");
    for (int uid = 0; uid < BUTTON_SET::MAX_SET_CONTROLS; ++uid) {
        set.add(uid, "x");
    }
    EXPECT_DEATH(set.add(128, "one too many"), "b != -1");
    EXPECT_DEATH(set.state(BUTTON_SET::NO_UID), "UID != -LONG_MAX");
    set.remove(3);
    EXPECT_DEATH(set.state(3), "\\(b != -1\\) && \\(B != NULL\\)");
    EXPECT_DEATH(set.remove(static_cast<BUTTON *>(nullptr)), "B != NULL");
    BUTTON stranger;
    EXPECT_DEATH(set.remove(&stranger), "0");
    EXPECT_DEATH(set.remove_at(128), "MAX_SET_CONTROLS");
}
