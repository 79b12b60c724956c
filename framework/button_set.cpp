/*
 * Keeps up to MAX_SET_CONTROLS buttons in fixed slots. Each button is owned by a unique_ptr,
 * linked in as a child of the set, and stores its state in an int held by the set. Per-UID calls
 * such as set_caption or value go through at(), which asserts that the UID names a present button,
 * and then forward to that button. layout() splits the occupied slots into rows, measures each
 * button's size, margins, shadow and font-scaled gaps, and reports the total size; given a pane,
 * it keeps a copy of the pane and places the buttons in it. draw_all() paints the group
 * backgrounds from the placed rectangles, redraws every button and then settles the radio groups,
 * so a layout with a pane must come first for backgrounds to appear.
 */
#include "framework/button_set.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "util/fatal.h"
#include "window/draw.h"

namespace BV {

namespace {

// A group member is shifted right by this, or by GROUP_INSET_FIRST_X when it is first in its row,
// and shrunk by GROUP_INSET_Y at top and bottom, which leaves room for its background.
constexpr int GROUP_INSET_X = 1;
constexpr int GROUP_INSET_FIRST_X = 7;  // the first of a row also clears the background's edge
constexpr int GROUP_INSET_Y = 6;
// Measured from the inset x: with share 80 at index 0, a group button spans 7 to 78 where a plain
// one spans 0 to 79.
constexpr int GROUP_NARROWER = 8;
constexpr int GROUP_BACKGROUND_BORDER = 5;

// std::lround rounds halves away from zero, so 1.5 gives 2 and -1.5 gives -2; every gap and every
// button x goes through it.
int round_half_away(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

// -1 marks a group with no selection; select hands it back as the previous selection, and
// resolve_radio_groups lets such a group adopt the first switched-on member it meets.
BUTTON_SET::BUTTON_SET() : CONTROL("BSet") { group_selection_.fill(-1); }

// remove_at unlinks each button from the child list before destroying it, so the CONTROL
// destructor finds no buttons left to unlink.
BUTTON_SET::~BUTTON_SET() { remove_all(); }

void BUTTON_SET::remove_all() {
    for (int i = 0; i < MAX_SET_CONTROLS; ++i) {
        if (buttons_[i]) {
            remove_at(i);
        }
    }
}

CONTROL *BUTTON_SET::add(int32_t uid, const char *caption) {
    int b = -1;
    // The first free slot is taken and must equal the UID: after adding 0, 1 and 2 and then
    // removing 1, the next add must pass UID 1.
    for (int i = 0; i < MAX_SET_CONTROLS && b == -1; ++i) {
        if (!buttons_[i]) {
            b = i;
        }
    }
    KORVEX_ASSERT_TEXT(b != -1, "b != -1");
    KORVEX_ASSERT_TEXT(b == uid, "b == UID");
    buttons_[b] = std::make_unique<BUTTON>();
    BUTTON &button = *buttons_[b];
    button.set_caption(caption);
    uids_[b] = uid;
    states_[b] = 0;
    // The button's state lives in states_[b], which is reset to 0 first so that a reused slot
    // starts off.
    button.bind_state(&states_[b]);
    // Returns the child that was previously last in the set's list, which is null for the first
    // button.
    return add_child(&button);
}

BUTTON *BUTTON_SET::find(int32_t uid, int *slot) const {
    // NO_UID is what the poll_*_any calls return when nothing fired, so it is never a valid key.
    KORVEX_ASSERT_TEXT(uid != NO_UID, "UID != -LONG_MAX");
    for (int i = 0; i < MAX_SET_CONTROLS; ++i) {
        if (buttons_[i] && uids_[i] == uid) {
            if (slot != nullptr) {
                *slot = i;
            }
            return buttons_[i].get();
        }
    }
    if (slot != nullptr) {
        *slot = -1;
    }
    return nullptr;
}

BUTTON &BUTTON_SET::at(int32_t uid) const {
    int b = -1;
    BUTTON *B = find(uid, &b);
    // A missing UID is a fatal assertion that every per-UID forwarder relies on; use find when the
    // UID may be absent.
    KORVEX_ASSERT_TEXT((b != -1) && (B != nullptr), "(b != -1) && (B != NULL)");
    return *B;
}

// Unlike remove(BUTTON *), an unknown UID is silently ignored here.
void BUTTON_SET::remove(int32_t uid) {
    int slot = -1;
    if (find(uid, &slot) != nullptr) {
        remove_at(slot);
    }
}

void BUTTON_SET::remove(BUTTON *button) {
    KORVEX_ASSERT_TEXT(button != nullptr, "B != NULL");
    for (int i = 0; i < MAX_SET_CONTROLS; ++i) {
        if (buttons_[i].get() == button) {
            remove_at(i);
            return;
        }
    }
    KORVEX_ASSERT_TEXT(false, "0");
}

void BUTTON_SET::remove_at(int index) {
    KORVEX_ASSERT_TEXT((index >= 0) && (index < MAX_SET_CONTROLS), "(index >= 0) && (index < MAX_SET_CONTROLS)");
    if (buttons_[index]) {
        // The button is unlinked before reset so that the tree never keeps a pointer to a
        // destroyed button.
        remove_child(buttons_[index].get());
        buttons_[index].reset();
    }
}

bool BUTTON_SET::is_enabled(int32_t uid) { return at(uid).is_enabled(); }
bool BUTTON_SET::is_disabled(int32_t uid) { return at(uid).is_disabled(); }
void BUTTON_SET::enable_now(int32_t uid) { at(uid).enable_now(); }
void BUTTON_SET::disable_now(int32_t uid) { at(uid).disable_now(); }
void BUTTON_SET::set_scheme(int32_t uid, int scheme) { at(uid).set_scheme(scheme); }
void BUTTON_SET::set_font(int32_t uid, FONT *font) { at(uid).set_font(font); }
void BUTTON_SET::set_caption(int32_t uid, const char *text) { at(uid).set_caption(text); }

uint32_t BUTTON_SET::set_flags_and_value(int32_t uid, uint32_t flags, int64_t value) {
    return at(uid).set_flags_and_value(flags, value);
}

uint32_t BUTTON_SET::set_flags(int32_t uid, uint32_t flags) { return at(uid).set_flags(flags); }
int64_t BUTTON_SET::set_value(int32_t uid, int64_t value) { return at(uid).set_value(value); }
int64_t BUTTON_SET::value(int32_t uid) { return at(uid).value(); }
void BUTTON_SET::set_help(int32_t uid, const char *text) { at(uid).set_help(text); }

void BUTTON_SET::set_spacing(int32_t uid, double left, double right, double top, double bottom) {
    int slot = -1;
    // at asserts that the UID exists; find then gives the slot that indexes the four spacing
    // arrays.
    at(uid);
    find(uid, &slot);
    spacing_left_[slot] = left;
    spacing_right_[slot] = right;
    spacing_top_[slot] = top;
    spacing_bottom_[slot] = bottom;
}

void BUTTON_SET::spacing(int32_t uid, int &left, int &right, int &top, int &bottom) {
    int slot = -1;
    const BUTTON &button = at(uid);
    find(uid, &slot);
    const FONT *font = button.font();
    const int nominal = font != nullptr ? font->nominal_size() : 0;
    const int em = font != nullptr ? font->em_height() : 0;
    // Horizontal gaps scale with the nominal size and vertical gaps with the em height: nominal 12
    // and left 0.125 give 1.5, which rounds to 2. A button without a font gets zero gaps.
    left = round_half_away(nominal * spacing_left_[slot]);
    right = round_half_away(nominal * spacing_right_[slot]);
    top = round_half_away(em * spacing_top_[slot]);
    bottom = round_half_away(em * spacing_bottom_[slot]);
}

int BUTTON_SET::group(int32_t uid) { return at(uid).group(); }
bool BUTTON_SET::poll_oneshot(int32_t uid) { return at(uid).poll_oneshot(); }

int BUTTON_SET::changed_state(int32_t uid) {
    int state = 0;
    // Returns the new state only when a change was pending, so a change to 0 and no change both
    // read 0; unchanged_or_off returns true for those same two cases.
    return at(uid).poll_change(&state) ? state : 0;
}

bool BUTTON_SET::unchanged_or_off(int32_t uid) {
    int state = 0;
    return !at(uid).poll_change(&state) || state == 0;
}

// Slots are scanned in order and the scan stops at the first button that fires, so buttons in
// later slots are only polled by later calls.
int32_t BUTTON_SET::poll_oneshot_any() {
    for (int i = 0; i < MAX_SET_CONTROLS; ++i) {
        if (buttons_[i] && buttons_[i]->poll_oneshot()) {
            return uids_[i];
        }
    }
    return NO_UID;
}

// Scans in slot order like poll_oneshot_any and returns the UID of the first button with a pending
// change.
int32_t BUTTON_SET::poll_change_any(int *state_out) {
    for (int i = 0; i < MAX_SET_CONTROLS; ++i) {
        if (buttons_[i] && buttons_[i]->poll_change(state_out)) {
            return uids_[i];
        }
    }
    return NO_UID;
}

int32_t BUTTON_SET::select(int32_t uid) {
    BUTTON &button = at(uid);
    const int g = button.group();
    // A button outside any group (group 0 or below) is not tracked: nothing changes and -1 comes
    // back.
    if (g <= 0) {
        return -1;
    }
    // The fresh stamp makes this button the newest in its group. The next resolve_radio_groups
    // therefore switches it on and switches off every other member that is on, unless one of them
    // has a newer stamp.
    button.set_change_stamp(next_change_stamp());
    const int32_t previous = group_selection_[g];
    group_selection_[g] = uid;
    return previous;
}

int BUTTON_SET::set_state(int32_t uid, int value) { return at(uid).set_state(value); }
int BUTTON_SET::state(int32_t uid) { return at(uid).state(); }
int *BUTTON_SET::bind_state(int32_t uid, int *state) { return at(uid).bind_state(state); }
void BUTTON_SET::click(int32_t uid) { at(uid).click(); }

BUTTON_SET::MEASURE BUTTON_SET::measure(int slot) const {
    const BUTTON &button = *buttons_[slot];
    MEASURE m;
    button.preferred_size(m.width, m.height);
    button.margins(m.margin_left, m.margin_right, m.margin_top, m.margin_bottom);
    button.shadow_offset(m.shadow_dx, m.shadow_dy);
    const FONT *font = button.font();
    const int nominal = font != nullptr ? font->nominal_size() : 0;
    const int em = font != nullptr ? font->em_height() : 0;
    m.gap_left = round_half_away(nominal * spacing_left_[slot]);
    m.gap_right = round_half_away(nominal * spacing_right_[slot]);
    m.gap_top = round_half_away(em * spacing_top_[slot]);
    m.gap_bottom = round_half_away(em * spacing_bottom_[slot]);
    return m;
}

// Rows end at a BF_ROW_END button or at the last button. Every cell counts its left margin
// (the one exception the layout could make, for the second button of a row, buys nothing).
void BUTTON_SET::layout(PANE *pane, int *width, int *height) {
    // Trailing empty slots are skipped, so the last occupied slot closes the final row even
    // without BF_ROW_END.
    int last_occupied = -1;
    for (int i = 0; i < MAX_SET_CONTROLS; ++i) {
        if (buttons_[i]) {
            last_occupied = i;
        }
    }
    std::vector<ROW> rows;
    ROW row;
    // Empty slots in between neither start nor end a row. With no buttons, rows stays empty and
    // both sizes come out as 0.
    for (int slot = 0; slot <= last_occupied; ++slot) {
        if (!buttons_[slot]) {
            continue;
        }
        if (row.count == 0) {
            row.first = slot;
        }
        row.last = slot;
        ++row.count;
        if ((buttons_[slot]->flags() & BF_ROW_END) || slot == last_occupied) {
            rows.push_back(row);
            row = ROW{};
        }
    }
    int y = 0;
    int widest = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        ROW &current = rows[r];
        int gap_top = 0, margin_top = 0, margin_bottom = 0, tallest = 0, shadow_dy = 0, gap_bottom = 0;
        for (int slot = current.first; slot <= current.last; ++slot) {
            if (!buttons_[slot]) {
                continue;
            }
            const MEASURE m = measure(slot);
            // The last cell ends with the shadow instead of the right margin. With gaps 2 and 2,
            // margins 3 and 3 and width 40, a middle cell is 50 wide and a last cell with shadow 4
            // is 51 wide.
            const int cell = m.gap_left + m.margin_left + m.width + m.gap_right +
                             (slot == current.last ? m.shadow_dx : m.margin_right);
            // used collects everything except the preferred widths; place_row splits what remains
            // of the pane's width equally among the buttons.
            current.used += cell - m.width;
            current.cell_max = std::max(current.cell_max, cell);
            gap_top = std::max(gap_top, m.gap_top);
            margin_top = std::max(margin_top, m.margin_top);
            margin_bottom = std::max(margin_bottom, m.margin_bottom);
            tallest = std::max(tallest, m.height);
            shadow_dy = std::max(shadow_dy, m.shadow_dy);
            gap_bottom = std::max(gap_bottom, m.gap_bottom);
        }
        const bool first = r == 0;
        const bool last = r + 1 == rows.size();
        // The first row takes no top margin, and the last row takes no bottom margin but adds its
        // shadow instead. As the first of several rows, gap_top 2, tallest 20, margin_bottom 4 and
        // gap_bottom 1 give top 2, bottom 25 and a next y of 27.
        current.top = y + gap_top + (first ? 0 : margin_top);
        current.bottom = current.top + tallest - 1 + (last ? 0 : margin_bottom);
        y = current.top + tallest + (last ? shadow_dy : margin_bottom) + gap_bottom;
        // The width counts every cell of a row as wide as its widest cell: cells of 40, 50 and 45
        // count as 150.
        widest = std::max(widest, current.count * current.cell_max);
    }
    if (width != nullptr) {
        *width = widest;
    }
    if (height != nullptr) {
        *height = y;
    }
    if (pane == nullptr) {
        return;
    }
    // This copy is what draw_group_backgrounds later reads and what the buttons are placed into;
    // it is marked as not owning the window.
    last_pane_ = *pane;
    last_pane_.owns_window = 0;
    for (const ROW &current : rows) {
        // A lone row spreads its buttons between its two shadow edges; with several rows, each row
        // starts at the left edge.
        place_row(&last_pane_, current, rows.size() == 1);
    }
}

// Buttons share the width the margins and gaps leave; the rest of the row's width becomes equal
// gaps, accumulated as fractions and rounded per button.
void BUTTON_SET::place_row(PANE *pane, const ROW &row, bool single_row) const {
    const int n = row.count;
    // Integer share, kept at least 1 even when the margins exceed the pane: width 300, used 60 and
    // three buttons give 80.
    const int share = std::max(1, (pane->width - row.used) / n);
    const MEASURE last = measure(row.last);
    double start = 0.0;
    double step = 0.0;
    // Single row with shadow 2: the step is (300 - 4 - 80) / 2 = 108, so x is 2, 110 and 218, and
    // the last right edge is 297. With one button the step is 0 and it sits at start.
    if (single_row) {
        start = last.shadow_dx;
        step = n > 1 ? (pane->width - 2.0 * last.shadow_dx - share) / (n - 1) : 0.0;
    } else {
        // Several rows: the last button starts where its right gap and shadow still fit. With
        // gap_right 4 and shadow 2 that is 300 - 6 - 80 = 214, so x is 0, 107 and 214.
        const double last_start = pane->width - (last.gap_right + last.shadow_dx) - share;
        step = n > 1 ? last_start / (n - 1) : 0.0;
    }
    int index = 0;
    for (int slot = row.first; slot <= row.last; ++slot) {
        if (!buttons_[slot]) {
            continue;
        }
        BUTTON &button = *buttons_[slot];
        int x = round_half_away(start + index * step);
        int right = x + share - 1;
        int top = row.top;
        int bottom = row.bottom;
        if (button.group() > 0) {
            // index counts only occupied slots, so the row's first present button gets the wider
            // first inset.
            x += index == 0 ? GROUP_INSET_FIRST_X : GROUP_INSET_X;
            right = x + share - GROUP_NARROWER - 1;
            top += GROUP_INSET_Y;
            bottom -= GROUP_INSET_Y;
        }
        button.place(pane, x, top, right, bottom);
        ++index;
    }
}

void BUTTON_SET::draw_group_backgrounds() {
    // Nothing is drawn until a layout with a pane has stored its copy.
    if (last_pane_.window == nullptr) {
        return;
    }
    // Each background covers the bounding box of its group's placed buttons, widened by the border
    // on all sides.
    for (int g = 1; g < GROUP_COUNT; ++g) {
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        for (const auto &button : buttons_) {
            if (button && button->group() == g) {
                left = std::min(left, button->placed_x());
                top = std::min(top, button->placed_y());
                right = std::max(right, button->placed_right());
                bottom = std::max(bottom, button->placed_bottom());
            }
        }
        // left stays INT_MAX only when no button belongs to group g, and then nothing is drawn.
        if (left != INT_MAX) {
            const int border = GROUP_BACKGROUND_BORDER;
            fill_rounded_rect(&last_pane_, left - border, top - border, right + border, bottom + border, 14,
                              GROUP_BACKGROUND, GROUP_BACKGROUND);
        }
    }
}

// In each group the newest change stamp wins: a button switched on by a click becomes the
// selection and switches the previous one off; the selection cannot be clicked off.
void BUTTON_SET::resolve_radio_groups() {
    // Slots are visited in order, and the selection can change during the loop; each switched-on
    // button is compared with whichever button is the selection at that moment.
    for (int i = 0; i < MAX_SET_CONTROLS; ++i) {
        if (!buttons_[i] || buttons_[i]->group() <= 0) {
            continue;
        }
        BUTTON &button = *buttons_[i];
        int32_t &selection = group_selection_[button.group()];
        if (button.state() != 0) {
            // An empty group adopts the first switched-on member it meets.
            if (selection == -1) {
                selection = uids_[i];
            } else if (selection != uids_[i]) {
                BUTTON *selected = find(selection);
                // The older of the two buttons is switched off. On equal stamps, or when the
                // selection's UID names no button, the visited button takes over.
                if (selected != nullptr && button.change_stamp() < selected->change_stamp()) {
                    button.store_state(0);
                    button.redraw();
                } else {
                    selection = uids_[i];
                    if (selected != nullptr) {
                        selected->store_state(0);
                        selected->redraw();
                    }
                }
            }
        } else if (selection == uids_[i]) {
            button.store_state(1);
            button.redraw();
        }
    }
}

bool BUTTON_SET::draw_all() {
    // Backgrounds come first so the buttons paint over them. Radio resolution runs after the
    // redraw pass; the redraws it triggers itself do not count toward the returned flag.
    draw_group_backgrounds();
    bool changed = false;
    for (const auto &button : buttons_) {
        if (button) {
            // redraw is called first, before ||, so every button is redrawn even after an earlier
            // one reports a change.
            changed = button->redraw() || changed;
        }
    }
    resolve_radio_groups();
    return changed;
}

}  // namespace BV
