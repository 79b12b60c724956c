// INPUT_LINE's frame pass: geometry, focus, queued mouse input, and drawing.
#include "framework/input_line.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/core.h"
#include "mathkit/mathkit.h"
#include "util/ustimer.h"
#include "window/draw.h"

namespace BV {

namespace {

// Length of each blink phase in microseconds; draw_cursor divides the time since focus by it and
// shows the cursor in the odd phases.
constexpr int64_t BLINK_HALF_PERIOD_US = 500'000;
// Fixed fill and text colours for selected cells, used instead of the scheme's colours so a
// selection looks the same in every state.
constexpr uint32_t SELECTION_BACKGROUND = 0xFFFFFFFF;
constexpr uint32_t SELECTION_TEXT = 0xFF000000;
// The mouse must move strictly more than this many pixels from the click's x before a drag selects
// cells; smaller moves only place the cursor.
constexpr int DRAG_THRESHOLD = 2;

// std::lround rounds halves away from zero, so a measured width of 4.5 becomes 5.
int rounded(double value) { return static_cast<int>(std::lround(value)); }

// The wrapping text of `text`, shown with the Unicode minus sign where a number starts.
std::string minus_fixed(const std::string &text) {
    // Three bytes per input byte plus one leaves room in case fix_minus_sign lengthens the text;
    // the vector is zero-filled, which terminates the copy because std::string::copy writes no
    // terminator.
    std::vector<char> buffer(text.size() * 3 + 1);
    text.copy(buffer.data(), text.size());
    return fix_minus_sign(buffer.data(), static_cast<int>(buffer.size()), 0);
}

}  // namespace

// Everything of one frame's layout, in pane coordinates.
struct INPUT_LINE::GEOMETRY {
    PANE *pane = nullptr;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the area
    int line_x = 0;                      // where the label part starts
    int text_y = 0;                      // top of the text's line box
    // Top of the label's line box, moved down by the difference in ascents so that the label and
    // text baselines match.
    int label_y = 0;
    int field_x = 0;                     // the first cell
    // Nominal text size plus the cell gap, at least 1, so the cell arithmetic never divides by
    // zero.
    int cell_width = 1;
    int cells = 1;                       // visible cells
    int field_right = 0;                 // last pixel of the last cell
    // Set only when there are choices and the line is not display-only; the field then stops left
    // of the arrow box.
    bool arrow = false;
    int arrow_x1 = 0;                    // the arrow box runs from here to x2
    int list_y1 = 0, list_y2 = 0;        // the drop-down list, below the area
    int row_height = 1;
    int first_shown = 0;                 // cells scrolled off to the left
    // Filled in by draw from the mouse position; geometry itself leaves them false.
    bool over_field = false, over_arrow = false;
    int over_entry = -1;                 // the list entry under the mouse
    int mouse_x = 0, mouse_y = 0;        // surface coordinates when over anything
};

int64_t INPUT_LINE::now_us() const {
    // Used when no core exists, so the blink still has a clock; being static, every call without a
    // core reads the same timer.
    static USTIMER fallback;
    return global_core != nullptr ? global_core->timer().now() : fallback.now();
}

// A label's part of the line: its width rounded up to whole nominal sizes of its font.
int INPUT_LINE::label_part(const FONT *font, const char *text) const {
    // An absent font or an empty text takes no room, so no gap is reserved for a missing label.
    if (font == nullptr || *text == 0) {
        return 0;
    }
    const int w = rounded(measure_text(*font, text));
    // At least 1, so a font reporting a nominal size of 0 cannot make the modulo below divide by
    // zero.
    const int p = std::max(font->nominal_size(), 1);
    // Rounds up to a multiple of p: w = 37 and p = 12 give 37 + 12 - 1 = 48.
    return w + p - w % p;
}

int INPUT_LINE::label_width() const { return label_part(label_font_, label_.c_str()); }

int INPUT_LINE::units_width() const {
    if (units_.empty()) {
        return 0;
    }
    // A caret splits the units: the part before it is measured in the label font, the part after
    // it in the units font, as draw_label_and_units draws them.
    const size_t split = units_.find('^');
    if (split == std::string::npos || units_font_ == nullptr || label_font_ == nullptr) {
        // Without a caret, or without either font, the whole units text, caret included, is
        // measured in the label font.
        return label_part(label_font_, units_.c_str());
    }
    const int w = rounded(measure_text(*label_font_, units_.substr(0, split).c_str()) +
                          measure_text(*units_font_, units_.c_str() + split + 1));
    const int p = std::max(label_font_->nominal_size(), 1);
    return w + p - w % p;
}

int INPUT_LINE::preferred_width() const {
    const int nominal = text_font_ != nullptr ? text_font_->nominal_size() : 0;
    const int units = units_.empty() ? 0 : units_gap_ + units_width();
    // The label gap and label come first, then size_ cells of nominal size plus cell gap, then the
    // units with their gap; nominal 10, cell gap 2 and size_ 8 give 96 pixels of cells.
    return label_gap_ + label_width() + (nominal + cell_gap_) * size_ + units;
}

int INPUT_LINE::preferred_height() const {
    if (text_font_ == nullptr) {
        return 0;
    }
    if ((label_.empty() && units_.empty()) || label_font_ == nullptr) {
        return text_font_->em_height();
    }
    // This equals the text's em height plus the text ascent minus the label ascent, the same shift
    // that geometry applies to label_y, so the box holds both fonts on one baseline.
    return 2 * text_font_->em_height() + label_font_->descent() - label_font_->em_height() - text_font_->descent();
}

void INPUT_LINE::place(PANE *pane, int x, int y, int right, int bottom) {
    remember_placement(pane, x, y);
    // Right and bottom are kept here because redraw passes them back to draw together with the
    // placement fields.
    place_right_ = right;
    place_bottom_ = bottom;
}

void INPUT_LINE::redraw() { draw(&placement, placement_value_1, placement_value_2, place_right_, place_bottom_); }

INPUT_LINE::GEOMETRY INPUT_LINE::geometry(PANE *pane, int x, int y, int right, int bottom) const {
    GEOMETRY g;
    g.pane = pane;
    // text_font_ is dereferenced unchecked; draw returns before calling this when it is null.
    const int em = text_font_->em_height();
    g.cell_width = std::max(text_font_->nominal_size() + cell_gap_, 1);
    // INT_MAX asks for a width of the line's own: cells for the longest choice label plus four, at
    // least two, plus label and gaps. A longest label of 6 characters with 12-pixel cells gives 10
    // cells, or 120 pixels.
    if (right == INT_MAX) {
        size_t longest = 0;
        for (const std::string &label : choice_labels_) {
            longest = std::max(longest, label.size());
        }
        const int cells = std::max(2, static_cast<int>(longest) + 4);
        right = x + cells * g.cell_width + label_width() + units_gap_ + label_gap_;
    }
    if (bottom == INT_MAX) {
        // A bottom of INT_MAX gives one em of height plus 2 pixels.
        bottom = y + em + 2;
    }
    g.x1 = x;
    g.y1 = y;
    // Clamped so that a right edge left of x, or a bottom above y, shrinks the area to one pixel
    // instead of turning it inside out.
    g.x2 = std::max(right, x);
    g.y2 = std::max(bottom, y);
    // Width and height count both edge pixels, so x1 = 0 and x2 = 99 give 100.
    const int width = g.x2 - g.x1 + 1;
    const int height = g.y2 - g.y1 + 1;
    g.line_x = g.x1 + ((flags_ & IF_CENTRE_H) ? std::max(0, (width - preferred_width()) / 2) : 0);
    // Without vertical centring the line sits one pixel below the area's top; centring never moves
    // it above y1 when the area is too small.
    const int top = g.y1 + ((flags_ & IF_CENTRE_V) ? std::max(0, (height - preferred_height()) / 2) : 1);
    g.text_y = top + text_offset_;
    if (label_font_ != nullptr) {
        // Label and units share the text's baseline.
        const int text_ascent = em - text_font_->descent();
        const int label_ascent = label_font_->em_height() - label_font_->descent();
        // Text em 20 with descent 4 (ascent 16) and label em 14 with descent 3 (ascent 11) put the
        // label 5 pixels below the text's top, plus label_offset_.
        g.label_y = g.text_y + text_ascent - label_ascent + label_offset_;
    }
    g.field_x = g.line_x + label_width() + label_gap_;
    g.arrow = !choice_labels_.empty() && !(flags_ & IF_DISPLAY);
    // The arrow box is square: as wide as the area is high, ending at x2.
    g.arrow_x1 = g.x2 - height + 1;
    const int units = units_.empty() ? 0 : units_gap_ + units_width();
    // Pixels from the field's first cell to just before the arrow box, or to x2 without one, less
    // the units part.
    const int available = (g.arrow ? g.arrow_x1 - 1 : g.x2) - units - g.field_x + 1;
    // Whole cells only, at least 1 and at most size_: 100 pixels with 12-pixel cells give 8 cells,
    // cut to 6 if size_ is 6.
    g.cells = std::clamp(available / g.cell_width, 1, std::max(size_, 1));
    g.field_right = g.field_x + g.cells * g.cell_width - 1;
    g.row_height = em + 1;
    g.list_y1 = g.y2 + 1;
    // The list has one row per choice directly below the area; with no choices list_y2 equals y2,
    // which lies above list_y1.
    g.list_y2 = g.y2 + g.row_height * choice_count();
    // Scrolls just enough to keep the cursor in the last visible cell: cursor 10 with 8 cells
    // shows from cell 3, and the cursor lands in visible position 7.
    g.first_shown = std::max(0, cursor_ - g.cells + 1);
    return g;
}

// Gaining the focus takes the snapshot Ctrl+Z goes back to and restarts the cursor's blink.
void INPUT_LINE::update_focus() {
    // A disabled or display-only line, or one without focus, drops the focus flag, closes the list
    // and clears the selection in every such frame.
    if ((flags_ & (IF_DISABLED | IF_DISPLAY)) || !has_focus()) {
        list_open_ = 0;
        clear_selection();
        flags_ &= ~IF_FOCUSED;
        return;
    }
    // Runs only on the frame the flag turns on, so later edits do not overwrite the snapshot and
    // the blink phase keeps its start.
    if (!(flags_ & IF_FOCUSED)) {
        flags_ |= IF_FOCUSED;
        snapshot_ = text_;
        focus_time_us_ = now_us();
    }
}

// Takes the clicks, releases and wheel steps queued since the last frame.
//
// queued:            click in field     click on arrow   release in field    wheel up/down
// list               toggled (choice    toggled          -                   -
//                    only)
// text               -                  -                -                   previous/next choice
// cursor, selection  drag starts,       -                cursor to the cell  -
//                    selection cleared
void INPUT_LINE::consume_input(const GEOMETRY &g) {
    // Queued records carry surface coordinates; subtracting the pane's left edge brings x into the
    // pane coordinates of the geometry.
    const int left = g.pane->x1;
    MSG record;
    while (queue.pop(record)) {
        const int x = record.x - left;
        const bool on_arrow = g.arrow && x >= g.arrow_x1;
        if (record.kind == MSG_L_CLICK && on_arrow) {
            list_open_ = !list_open_;
            list_click_ = 0;
        } else if (record.kind == MSG_L_CLICK) {
            // The anchor stays in surface coordinates because follow_mouse compares it with the
            // core's mouse x in that same space.
            drag_anchor_ = record.x;
            clear_selection();
            if ((flags_ & IF_CHOICE_ONLY) && !choice_labels_.empty()) {
                list_open_ = !list_open_;
                list_click_ = 0;
            }
        } else if (record.kind == MSG_L_RELEASE && !on_arrow && !(flags_ & IF_CHOICE_ONLY)) {
            // field_x 40, 12-pixel cells and x 77 give 37 / 12 = 3, plus first_shown 2 gives cell
            // 5; the clamp lets the cursor sit just after the last character.
            const int cell = (x - g.field_x) / g.cell_width + g.first_shown;
            cursor_ = std::clamp(cell, 0, static_cast<int>(text_.size()));
        } else if (record.kind == MSG_WHEEL && !choice_labels_.empty() && record.user != 0) {
            // A positive wheel step moves to the previous choice and a negative one to the next; a
            // zero step is ignored.
            step_choice(record.user > 0 ? -1 : 1);
        }
    }
}

void INPUT_LINE::draw_label_and_units(PANE *pane, const GEOMETRY &g, int index) {
    if (label_font_ == nullptr) {
        return;
    }
    // Label and units are drawn in the cursor colour of the current state.
    const uint32_t colour = colours_.cursor[index];
    if (!label_.empty()) {
        const int w = rounded(measure_text(*label_font_, label_.c_str()));
        // Right-aligned within the label part, whose width label_part rounds up, so the label ends
        // where the label part ends.
        draw_text(pane, g.line_x + label_width() - w, g.label_y, *label_font_, label_.c_str(), colour);
    }
    if (units_.empty()) {
        return;
    }
    // Units start after the last visible cell and the units gap, so they move with the number of
    // cells.
    const int x = g.field_right + 1 + units_gap_;
    const size_t split = units_.find('^');
    if (split == std::string::npos || units_font_ == nullptr) {
        draw_text(pane, x, g.label_y, *label_font_, units_.c_str(), colour);
        return;
    }
    const std::string first = units_.substr(0, split);
    draw_text(pane, x, g.label_y, *label_font_, first.c_str(), colour);
    // The part after the caret starts one pixel past the measured width of the part before it.
    draw_text(pane, x + rounded(measure_text(*label_font_, first.c_str())) + 1, g.label_y, *units_font_,
              units_.c_str() + split + 1, colour);
}

// The open list below the field, the drop-down arrow, and the click that closes the list.
void INPUT_LINE::draw_choices(PANE *pane, const GEOMETRY &g, int index) {
    if (list_open_) {
        fill_rect(pane, g.x1, g.list_y1, g.x2, g.list_y2, colours_.list);
        // Rows lie row_height apart from list_y1; the hovered row is filled with the cursor colour
        // and its text is drawn in the list colour.
        for (int i = 0; i < choice_count(); ++i) {
            const int top = g.list_y1 + i * g.row_height;
            uint32_t colour = coloured_choices_ ? choice_colours_[i] : colours_.text[index];
            if (i == g.over_entry) {
                fill_rect(pane, g.x1, top, g.x2, top + g.row_height - 1, colours_.cursor[index]);
                colour = colours_.list;
                // draw resets fixed_choice_ to -1 each frame, so it names the hovered entry only
                // while the list is open and the mouse is on that entry.
                fixed_choice_ = i;
                if (global_core != nullptr) {
                    global_core->show_hint("%s", choice_helps_[i].c_str());
                }
            }
            draw_text(pane, g.field_x, top + 1, *text_font_, choice_labels_[i].c_str(), colour);
        }
    }
    if (g.arrow) {
        fill_rect(pane, g.arrow_x1, g.y1, g.x2, g.y2, colours_.border[index]);
        const int box = g.x2 - g.arrow_x1 + 1;
        // box / 2 is integer division, done before the conversion to double.
        const double a = box / 2;
        const double b = a * 2.0 / 9.0;
        // A box of 18 pixels gives a = 9, b = 2 and rows 7 to 12; each row's line length falls
        // evenly from 9 at row 7 to 0 at row 12, centred on x = 9, drawing a downward-pointing
        // triangle.
        const int first = rounded(a - b);
        const int last = rounded(a + b) + 1;
        for (int i = first; i <= last; ++i) {
            const double length = a * (1.0 - static_cast<double>(i - first) / std::max(last - first, 1));
            const int from = rounded(a - length / 2);
            const int to = rounded(a + length / 2);
            line(pane, g.arrow_x1 + from, g.y1 + i, g.arrow_x1 + to, g.y1 + i, colours_.arrow[index]);
        }
    }
    // A pending list click is handled after the list is drawn: it picks the hovered entry if there
    // is one, and closes the list in either case.
    if (list_click_) {
        if (list_open_ && g.over_entry >= 0) {
            select_choice(g.over_entry);
        }
        list_open_ = 0;
        list_click_ = 0;
    }
}

void INPUT_LINE::draw_text_cells(PANE *pane, const GEOMETRY &g, int index) {
    const bool previewing = list_open_ && g.over_entry >= 0;
    // With an empty text and some history, the line shows history(1) in the hint colour; a hovered
    // choice preview takes precedence over both.
    const bool recalling = !previewing && text_.empty() && history_count() > 0;
    const bool editing = !previewing && !recalling;
    std::string shown = previewing ? choice_labels_[g.over_entry] : recalling ? history(1) : text_;
    uint32_t colour = recalling ? colours_.hint[index] : colours_.text[index];
    // A text matching a choice takes that choice's colour, halved when disabled; recalled history
    // keeps the hint colour.
    const int matching = coloured_choices_ && !recalling ? choice_index(-1) : -1;
    if (matching >= 0) {
        colour = (flags_ & IF_DISABLED) ? half(choice_colours_[matching]) : choice_colours_[matching];
    }
    // Only the edited text scrolls; previews and recalled history are shown from their first
    // character.
    const int first = editing ? g.first_shown : 0;
    // A start at or past the end gives an empty string without reaching substr.
    shown = first >= static_cast<int>(shown.size()) ? std::string() : shown.substr(first, g.cells);
    if (flags_ & IF_MINUS_FIX) {
        // The minus fix is applied after cropping, so scrolling counts the text's own characters.
        shown = minus_fixed(shown);
    }
    if (flags_ & IF_PROPORTIONAL) {
        draw_text(pane, g.field_x, g.text_y, *text_font_, shown.c_str(), colour);
    } else {
        draw_text_fixed(pane, g.field_x, g.text_y, g.cell_width, *text_font_, shown.c_str(), colour);
    }
    int start = 0;
    int end = 0;
    // Selections are drawn only over the edited text, not over previews or recalled history.
    if (!editing || !selection(start, end)) {
        return;
    }
    // The selection end is inclusive; cells scrolled off on either side are skipped, and each
    // selected character is redrawn in the fixed selection colours.
    for (int i = std::max(start, first); i <= end && i - first < g.cells; ++i) {
        const int x = g.field_x + (i - first) * g.cell_width;
        fill_rect(pane, x, g.text_y, x + g.cell_width - 1, g.text_y + text_font_->em_height() - 1, SELECTION_BACKGROUND);
        const char character[2] = {text_[i], 0};
        draw_text(pane, x, g.text_y, *text_font_, character, SELECTION_TEXT);
    }
}

// While the button that went down in the field is held, the cursor follows the mouse and, past
// a small dead zone, the cells between the anchor and the mouse are selected.
void INPUT_LINE::follow_mouse(const GEOMETRY &g) {
    if (global_core == nullptr || !global_core->mouse().left) {
        // A released button ends the drag; a new click in consume_input has to set the anchor
        // again.
        drag_anchor_ = -1;
        return;
    }
    if (drag_anchor_ < 0 || (flags_ & IF_CHOICE_ONLY)) {
        return;
    }
    const int length = static_cast<int>(text_.size());
    // The field's left edge in surface coordinates, the same space as the anchor and the core's
    // mouse x.
    const int origin = g.pane->x1 + g.field_x;
    const auto cell_at = [&](int x) { return std::clamp((x - origin) / g.cell_width + g.first_shown, 0, length); };
    const int mouse_x = global_core->mouse().x;
    cursor_ = cell_at(mouse_x);
    // Past the dead zone, both cells are capped at the last character so that only existing
    // characters are selected; anchor at cell 1 and mouse at cell 4 select cells 1 to 4 and put
    // the cursor at 4.
    if (std::abs(mouse_x - drag_anchor_) > DRAG_THRESHOLD && length > 0) {
        const int anchor_cell = std::min(cell_at(drag_anchor_), length - 1);
        const int mouse_cell = std::min(cell_at(mouse_x), length - 1);
        selection_start_ = std::min(anchor_cell, mouse_cell);
        selection_end_ = std::max(anchor_cell, mouse_cell);
    }
}

// Shown in the second half of every second since the focus came, and in any frame the cursor
// moved, so it never hides right after a key.
void INPUT_LINE::draw_cursor(PANE *pane, const GEOMETRY &g, int index) {
    cursor_shown_ = false;
    if (!(flags_ & IF_FOCUSED) || list_open_ || (flags_ & IF_CHOICE_ONLY)) {
        last_cursor_ = cursor_;
        return;
    }
    // Counts half-second phases since the focus came: 0.7 s gives phase 1 (odd, shown), 1.2 s
    // gives phase 2 (hidden).
    const bool blink_on = ((now_us() - focus_time_us_) / BLINK_HALF_PERIOD_US) % 2 == 1;
    cursor_shown_ = blink_on || cursor_ != last_cursor_;
    // Updated even while the cursor is hidden, so a move counts only in the frame it happens.
    last_cursor_ = cursor_;
    if (!cursor_shown_) {
        return;
    }
    const int x = g.field_x + (cursor_ - g.first_shown) * g.cell_width;
    const int baseline = g.text_y + text_font_->em_height() - text_font_->descent();
    const uint32_t colour = colours_.cursor[index];
    // Overwrite mode, or a two-cell line, gets a block from 3 pixels below the line's top down to
    // the baseline; otherwise a two-pixel bar sits just under the baseline. Both are one pixel
    // narrower than the cell.
    if (overwrite_ || size_ == 2) {
        fill_rect(pane, x, g.text_y + 3, x + g.cell_width - 2, baseline, colour);
    } else {
        fill_rect(pane, x, baseline + 1, x + g.cell_width - 2, baseline + 2, colour);
    }
}

void INPUT_LINE::record_panes(PANE *pane, const GEOMETRY &g) {
    derive_pane(&input, pane, g.x1, g.y1, g.x2, g.y2);
    input.owns_window = 0;
    // hit and focus_area are set only for enabled lines: hit is the line's area, or the whole
    // parent pane with IF_WHOLE_PANE, and focus_area is the parent pane.
    if (is_enabled()) {
        hit = input;
        if (flags_ & IF_WHOLE_PANE) {
            hit = *pane;
            hit.owns_window = 0;
        }
        focus_area = *pane;
        focus_area.owns_window = 0;
    }
}

void INPUT_LINE::draw(PANE *pane, int x, int y, int right, int bottom) {
    if (pane == nullptr || pane->window == nullptr || text_font_ == nullptr) {
        return;
    }
    apply_scheme();
    // A missing label font falls back to the text font, and so does the units font when it is
    // unset as well.
    if (label_font_ == nullptr) {
        label_font_ = text_font_;
        units_font_ = units_font_ != nullptr ? units_font_ : text_font_;
    }
    update_focus();
    GEOMETRY g = geometry(pane, x, y, right, bottom);
    PANE area{};
    derive_pane(&area, pane, g.x1, g.y1, g.x2, g.y2);
    PANE list{};
    derive_pane(&list, pane, g.x1, g.list_y1, g.x2, g.list_y2);
    // Reset before the list is drawn, so a hovered entry from an earlier frame does not linger.
    fixed_choice_ = -1;
    if (global_core != nullptr && !(flags_ & IF_DISPLAY)) {
        int mx = 0;
        int my = 0;
        g.over_field = global_core->mouse_in(&area, mx, my);
        g.over_arrow = g.over_field && g.arrow && g.x1 + mx >= g.arrow_x1;
        // On a choice-only line the whole field acts as the arrow.
        if ((flags_ & IF_CHOICE_ONLY) && g.over_field) {
            g.over_arrow = g.arrow;
        }
        // Entries are hit-tested only when the list starts inside the pane's height; the row is
        // the mouse's y in the list pane divided by row_height, clamped to the entries.
        if (list_open_ && choice_count() > 0 && g.list_y1 < pane->height && global_core->mouse_in(&list, mx, my)) {
            g.over_entry = std::clamp(my / g.row_height, 0, choice_count() - 1);
        }
    }
    if (g.over_field && global_core != nullptr) {
        const int matching = choice_index(-1);
        // The line's own help wins; a choice's help is shown only when the line has none and the
        // text matches that choice.
        global_core->show_hint("%s", !help_.empty() || matching < 0 ? help_.c_str() : choice_helps_[matching].c_str());
    }
    if (is_enabled() && (flags_ & IF_FOCUSED)) {
        consume_input(g);
        // Recomputed because consumed releases may have moved the cursor.
        g.first_shown = std::max(0, cursor_ - g.cells + 1);
    }
    const bool focused = (flags_ & (IF_FOCUSED | IF_SHOW_FOCUS)) != 0;
    // Four colour states index every colour array: 0 idle, 1 hovered, 2 focused or IF_SHOW_FOCUS,
    // 3 both.
    const int index = 2 * (focused ? 1 : 0) + (g.over_field ? 1 : 0);
    if (flags_ & IF_BACKGROUND) {
        fill_rect(pane, g.x1, g.y1, g.x2, g.y2, colours_.background[index]);
    }
    if (flags_ & IF_BORDER) {
        draw_rect(pane, g.x1, g.y1, g.x2, g.y2, PEN{colours_.border[index], 1.0f});
    }
    draw_label_and_units(pane, g, index);
    draw_choices(pane, g, index);
    if (flags_ & IF_FIELD_BACKGROUND) {
        fill_rect(pane, g.field_x - label_gap_, g.y1, g.field_right, g.y2, colours_.background[index]);
    }
    // The drag is followed after the input is consumed and before the text is drawn, and
    // first_shown is recomputed again, so text and cursor reflect this frame's mouse.
    follow_mouse(g);
    g.first_shown = std::max(0, cursor_ - g.cells + 1);
    draw_text_cells(pane, g, index);
    draw_cursor(pane, g, index);
    // Panes are recorded last, from the same geometry that was drawn.
    record_panes(pane, g);
}

}  // namespace BV
