/*
 * Lays out a grid of cell panes inside an outer pane: vertical borders v_ split the outer width
 * into columns, and each column's horizontal borders h_ split it into rows, all as fractions of
 * the outer size. init fixes the outer pane and margin, show_cell and hide_cell mark cells
 * present, parse and write carry the borders as text, and place turns the fractions into pixel
 * rectangles. move_vborder and move_hborder move one border, pushing neighbours to respect
 * per-cell minimum and maximum sizes, while hover and drag let the mouse pick and move a border.
 */
#include "framework/pane_set.h"

#include "framework/core.h"
#include "util/error_box.h"
#include "util/fatal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace BV {

namespace {

constexpr double FRACTION_TOLERANCE = 1e-10;
// Pushed borders land exactly on a pixel minimum; this keeps rounding noise from reading as a
// violation and starting another push.
constexpr double PIXEL_TOLERANCE = 1e-7;
// Caps how many neighbour pushes one move tries before giving up.
constexpr int MAX_ATTEMPTS = 15;
// Marks border slots beyond the grid's columns or rows.
constexpr double UNSET_BORDER = -1000000.0;

// Rounds halves away from zero, so 266.5 becomes 267.
int nearest(double value) { return static_cast<int>(std::lround(value)); }

// Goes to the core's log once a core exists, otherwise to standard output.
void log_line(const char *text) {
    if (global_core != nullptr) {
        global_core->log("%s", text);
    } else {
        std::fputs(text, stdout);
    }
}

// One letter per solver decision, flushed at once so the trace shows as it happens.
void trace_decision(bool trace, char letter) {
    if (trace) {
        std::putchar(letter);
        std::fflush(stdout);
    }
}

// Reads "<index>=<fraction>" after an item's letter; false unless both parse and are in range.
bool read_item(const char *text, int *index, double *fraction) {
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '=') {
        return false;
    }
    const char *number = end + 1;
    const double f = std::strtod(number, &end);
    // The index must be below MAX_COLUMNS for v and h items alike, and the fraction in [0, 1):
    // "3=0.25" passes, "3=1" fails.
    if (end == number || value < 0 || value >= PANE_SET::MAX_COLUMNS || !(f >= 0.0 && f < 1.0)) {
        return false;
    }
    *index = static_cast<int>(value);
    *fraction = f;
    return true;
}

}  // namespace

PANE_SET::PANE_SET(int columns, int rows) : columns_(columns), rows_(rows) {
    KORVEX_ASSERT(columns >= 1 && columns <= MAX_COLUMNS);
    KORVEX_ASSERT(rows >= 1 && rows <= MAX_ROWS);
    // Every slot starts unset; the loops below fill only those the grid uses.
    v_.fill(UNSET_BORDER);
    for (auto &column : h_) {
        column.fill(UNSET_BORDER);
    }
    for (int c = 0; c < columns_; ++c) {
        for (int j = 1; j <= rows_; ++j) {
            // Even spacing, with the column's last value at 1.0: 4 rows give 0.25, 0.5, 0.75, 1.0.
            h_[c][j - 1] = static_cast<double>(j) / rows_;
        }
        if (c < columns_ - 1) {
            // columns - 1 vertical borders: 3 columns give 1/3 and 2/3.
            v_[c] = static_cast<double>(c + 1) / columns_;
        }
    }
}

PANE_SET::~PANE_SET() = default;

void PANE_SET::init(PANE *outer, int margin) {
    outer_ = outer;
    if (outer == nullptr) {
        // A null outer pane leaves the margins and inner rectangle as they were.
        return;
    }
    margin_ = margin;
    // Integer halves: margin 10 gives 5 and 2.
    half_margin_ = margin / 2;
    quarter_margin_ = margin / 4;
    // The inner rectangle is the outer pane inset by the full margin on each side, taking x1 +
    // width as the right edge.
    inner_left_ = outer->x1 + margin;
    inner_top_ = outer->y1 + margin;
    inner_right_ = outer->x1 + outer->width - margin;
    inner_bottom_ = outer->y1 + outer->height - margin;
}

void PANE_SET::check_cell(int column, int row) const {
    KORVEX_ASSERT_TEXT(column >= 0 && column < MAX_COLUMNS, "col >= 0 && col < 16");
    KORVEX_ASSERT_TEXT(row >= 0 && row < MAX_ROWS, "row >= 0 && row < 16");
}

void PANE_SET::show_cell(int column, int row) {
    check_cell(column, row);
    present_[column][row] = 1;
}

PANE *PANE_SET::hide_cell(int column, int row) {
    check_cell(column, row);
    PANE *cell = &cells_[column][row];
    // Only a present cell loses its window pointer; the pane is returned either way.
    if (present_[column][row]) {
        cell->window = nullptr;
        present_[column][row] = 0;
    }
    return cell;
}

bool PANE_SET::set_cell(int column, int row, bool on) { return set_cell_raw(column, row, on ? 1 : 0); }

bool PANE_SET::set_cell_raw(int column, int row, int on) {
    check_cell(column, row);
    // The presence before the change is what the caller gets back.
    const bool previous = present_[column][row] != 0;
    if (on) {
        show_cell(column, row);
    } else {
        hide_cell(column, row);
    }
    return previous;
}

bool PANE_SET::parse(const char *text) {
    int column = 0;
    const char *p = text;
    while (*p != 0) {
        if (*p == ' ' || *p == ',') {
            ++p;
            continue;
        }
        const char letter = *p;
        // The item runs to the next space or comma; its first character is the letter, the rest
        // goes to read_item.
        const char *item_end = p + std::strcspn(p, " ,");
        const std::string item(p + 1, item_end);
        int index = 0;
        double fraction = 0.0;
        // An "h" item after "v15" would address a seventeenth column: rejected like any
        // other out-of-range item.
        if (!read_item(item.c_str(), &index, &fraction) || (letter != 'v' && column >= MAX_COLUMNS)) {
            log_line("Couldn't parse border descriptor\n");
            // Items before the bad one stay stored.
            return false;
        }
        // A v item also selects the column after that border for the h items that follow: "h0=0.3
        // v0=0.5 h0=0.6" sets h0 of column 0 to 0.3 and of column 1 to 0.6. Any letter other than
        // v is taken as h.
        if (letter == 'v') {
            v_[index] = fraction;
            column = index + 1;
        } else {
            h_[column][index] = fraction;
        }
        p = item_end;
    }
    return true;
}

char *PANE_SET::write(char *buffer, int size) {
    std::string text;
    char item[64];
    // Same order parse expects, each column's h items then the v border after it, so parsing the
    // output restores these borders to five decimals.
    for (int c = 0; c < columns_; ++c) {
        for (int j = 0; j < rows_ - 1; ++j) {
            std::snprintf(item, sizeof item, "h%d=%.5lf ", j, h_[c][j]);
            text += item;
        }
        if (c < columns_ - 1) {
            std::snprintf(item, sizeof item, "v%d=%.5lf ", c, v_[c]);
            text += item;
        }
    }
    // A non-positive size leaves the buffer untouched.
    if (size > 0) {
        const size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
        text.copy(buffer, count);
        buffer[count] = 0;
    }
    return buffer;
}

void PANE_SET::set_min_width(int column, double fraction, int pixels) {
    // Row 0 makes check_cell validate only the column index.
    check_cell(column, 0);
    min_width_fraction_[column] = fraction;
    min_width_pixels_[column] = pixels;
}

void PANE_SET::set_min_height(int column, int row, double fraction, int pixels) {
    check_cell(column, row);
    min_height_fraction_[column][row] = fraction;
    min_height_pixels_[column][row] = pixels;
}

void PANE_SET::set_max_width(int column, int pixels) {
    check_cell(column, 0);
    max_width_pixels_[column] = pixels;
}

void PANE_SET::set_max_height(int column, int row, int pixels) {
    check_cell(column, row);
    max_height_pixels_[column][row] = pixels;
}

int PANE_SET::vborder_x(int border) const {
    KORVEX_ASSERT_TEXT(outer_ != nullptr, "outer != NULL");
    KORVEX_ASSERT_TEXT(border < columns_ - 1, "col < nc-1");
    // Fraction to pixels: x1 100, width 800 and v 0.3333 give 100 + round(266.64) = 367.
    return outer_->x1 + nearest(outer_->width * v_[border]);
}

int PANE_SET::hborder_y(int column, int border) const {
    KORVEX_ASSERT_TEXT(outer_ != nullptr, "outer != NULL");
    KORVEX_ASSERT_TEXT(column < columns_, "col < nc");
    KORVEX_ASSERT_TEXT(border < rows_ - 1, "row < nr-1");
    return outer_->y1 + nearest(outer_->height * h_[column][border]);
}

bool PANE_SET::column_used(int column) const {
    for (int r = 0; r < rows_; ++r) {
        if (present_[column][r]) {
            return true;
        }
    }
    return false;
}

int PANE_SET::first_column_after(int column) const {
    for (int k = column + 1; k < columns_; ++k) {
        if (column_used(k)) {
            return k;
        }
    }
    return -1;
}

int PANE_SET::first_row_after(int column, int row) const {
    for (int k = row + 1; k < rows_; ++k) {
        if (present_[column][k]) {
            return k;
        }
    }
    return -1;
}

PANE_SET::RECT_I PANE_SET::cell_rect(int column, int row) const {
    // Starts from the inner rectangle; an edge moves to a border only when a present cell lies
    // beyond it. The right edge goes to the border just before the next used column, so empty
    // columns in between are absorbed: with column 1 empty, column 0 ends half a margin left of
    // border 1.
    RECT_I rect{inner_left_, inner_top_, inner_right_, inner_bottom_};
    for (int k = 0; k < column; ++k) {
        if (column_used(k)) {
            rect.left = vborder_x(column - 1) + half_margin_;
            break;
        }
    }
    const int next_column = first_column_after(column);
    if (next_column >= 0) {
        rect.right = vborder_x(next_column - 1) - half_margin_;
    }
    for (int k = 0; k < row; ++k) {
        if (present_[column][k]) {
            // Same rule down the column, using that column's own horizontal borders.
            rect.top = hborder_y(column, row - 1) + half_margin_;
            break;
        }
    }
    const int next_row = first_row_after(column, row);
    if (next_row >= 0) {
        rect.bottom = hborder_y(column, next_row - 1) - half_margin_;
    }
    return rect;
}

bool PANE_SET::place() {
    for (int c = 0; c < MAX_COLUMNS; ++c) {
        for (int r = 0; r < MAX_ROWS; ++r) {
            PANE &cell = cells_[c][r];
            // Cells off the grid, hidden, or without an outer pane get no window.
            if (outer_ == nullptr || c >= columns_ || r >= rows_ || !present_[c][r]) {
                cell.window = nullptr;
                continue;
            }
            const RECT_I rect = cell_rect(c, r);
            // The cell copies the outer pane's settings, is marked as not owning the window, then
            // takes the computed rectangle.
            cell = *outer_;
            cell.owns_window = 0;
            set_rect(&cell, rect.left, rect.top, rect.right, rect.bottom);
        }
    }
    return true;
}

bool PANE_SET::border_used(int column, int row) {
    for (int c = 0; c < columns_; ++c) {
        for (int r = 0; r < rows_; ++r) {
            // row < 0 tests every present cell's right edge against vertical border column;
            // otherwise only that column's cells, by their bottom edge.
            if (!present_[c][r] || (row >= 0 && c != column)) {
                continue;
            }
            const RECT_I rect = cell_rect(c, r);
            const int distance = row < 0 ? std::abs(rect.right - (vborder_x(column) - half_margin_))
                                         : std::abs(rect.bottom - (hborder_y(column, row) - half_margin_));
            // Within a quarter margin counts as touching: margin 16 allows 4 pixels.
            if (distance <= quarter_margin_) {
                return true;
            }
        }
    }
    return false;
}

PANE_SET::AXIS PANE_SET::vertical_axis() {
    KORVEX_ASSERT_TEXT(outer_ != nullptr, "outer != NULL");
    return AXIS{v_.data(), columns_, outer_->width, min_width_fraction_.data(), min_width_pixels_.data(),
                max_width_pixels_.data(), 650};
}

PANE_SET::AXIS PANE_SET::horizontal_axis(int column) {
    KORVEX_ASSERT_TEXT(outer_ != nullptr, "outer != NULL");
    return AXIS{h_[column].data(), rows_, outer_->height, min_height_fraction_[column].data(),
                min_height_pixels_[column].data(), max_height_pixels_[column].data(), 934};
}

bool PANE_SET::move_vborder(int border, double fraction, bool apply, bool trace) {
    KORVEX_ASSERT_TEXT(border >= 0, "col >= 0");
    KORVEX_ASSERT_TEXT(border <= columns_ - 2, "col <= nc-2");
    // A direct move checks the cells on both sides; only nested pushes narrow this to one
    // direction.
    return move_border(vertical_axis(), border, fraction, apply, trace, PUSH_BOTH);
}

bool PANE_SET::move_hborder(int column, int border, double fraction, bool apply, bool trace) {
    KORVEX_ASSERT_TEXT(column >= 0, "col >= 0");
    KORVEX_ASSERT_TEXT(column <= columns_ - 1, "col <= nc-1");
    KORVEX_ASSERT_TEXT(border >= 0, "row >= 0");
    KORVEX_ASSERT_TEXT(border <= rows_ - 2, "row <= nr-2");
    return move_border(horizontal_axis(column), border, fraction, apply, trace, PUSH_BOTH);
}

// Moves border i of an axis to fraction f, pushing its neighbours when a cell would fall below
// its minimum. A push only ever continues in its own direction: the cell behind a pushed border
// is the one whose other border is being moved by the caller, and the caller re-checks it.
bool PANE_SET::move_border(const AXIS &axis, int i, double f, bool apply, bool trace, PUSH push) {
    // Snapshot of the whole axis, so a move refused with apply false leaves every border as it
    // was, including ones shifted by nested pushes.
    std::array<double, MAX_COLUMNS> saved{};
    std::copy(axis.borders, axis.borders + MAX_COLUMNS, saved.begin());
    const double extent = axis.extent;
    const bool check_left = push != PUSH_RIGHT;
    const bool check_right = push != PUSH_LEFT;
    // Read live, so after a push moves a neighbour the next attempt sees its new place; the outer
    // edges count as 0 and 1.
    const auto left = [&] { return i == 0 ? 0.0 : axis.borders[i - 1]; };
    const auto right = [&] { return i == axis.count - 2 ? 1.0 : axis.borders[i + 1]; };

    // Caps the cell before the border: extent 1000, left 0.2, max 300 and f 0.6 give 400 > 300, so
    // f becomes 0.5. The cell after is capped the same way against the right neighbour.
    if (check_left && axis.max_pixels[i] > 0 && (f - left()) * extent > axis.max_pixels[i]) {
        f = (left() * extent + axis.max_pixels[i]) / extent;
    }
    if (check_right && axis.max_pixels[i + 1] > 0 && axis.max_pixels[i + 1] < (right() - f) * extent) {
        f = (right() * extent - axis.max_pixels[i + 1]) / extent;
    }
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        const double l = left();
        const double r = right();
        int target = 0;
        double to = 0.0;
        char check = 0;
        // The first violated minimum wins, fractions before pixels and left before right; it names
        // the neighbour to push and where: min 0.1 with f 0.5 pushes border i - 1 to 0.4.
        if (check_left && f - l < axis.min_fraction[i] - FRACTION_TOLERANCE) {
            check = 'l', target = i - 1, to = f - axis.min_fraction[i];
        } else if (check_right && r - f < axis.min_fraction[i + 1] - FRACTION_TOLERANCE) {
            check = 'r', target = i + 1, to = f + axis.min_fraction[i + 1];
        } else if (check_left && (f - l) * extent < axis.min_pixels[i] - PIXEL_TOLERANCE) {
            check = 'p', target = i - 1, to = (f * extent - axis.min_pixels[i]) / extent;
        } else if (check_right && (r - f) * extent < axis.min_pixels[i + 1] - PIXEL_TOLERANCE) {
            check = 'q', target = i + 1, to = (f * extent + axis.min_pixels[i + 1]) / extent;
        } else {
            trace_decision(trace, 'S');
            axis.borders[i] = f;
            return true;
        }
        trace_decision(trace, check);
        // The outer edges (index -1 or count - 1) cannot move, so a violation against them ends
        // the loop.
        const bool possible = target >= 0 && target <= axis.count - 2;
        // Nested pushes run with apply false, so a failed one undoes itself, and they check only
        // further in their own direction.
        const bool pushed = possible && move_border(axis, target, to, false, trace, target < i ? PUSH_LEFT : PUSH_RIGHT);
        // The check letter is uppercased on success; F marks a failed push.
        trace_decision(trace, static_cast<char>(pushed ? check - 'a' + 'A' : 'F'));
        if (!pushed) {
            break;
        }
    }
    if (!apply) {
        std::copy(saved.begin(), saved.end(), axis.borders);
        return false;
    }
    // With apply, the border is still set, as near f as the limits of its two cells allow.
    return nearest_feasible(axis, i, f);
}

// The border stops as close to f as the minimums of its two cells allow, left side first.
bool PANE_SET::nearest_feasible(const AXIS &axis, int i, double f) {
    const double extent = axis.extent;
    const double l = i == 0 ? 0.0 : axis.borders[i - 1];
    const double r = i == axis.count - 2 ? 1.0 : axis.borders[i + 1];
    double lower = -1.0;
    // lower becomes the smallest position meeting each violated minimum of the cell before: l 0.2,
    // min 0.1 and f 0.25 give 0.3, and a pixel minimum may raise it further.
    if (f - l < axis.min_fraction[i] - FRACTION_TOLERANCE) {
        lower = std::max(lower, l + axis.min_fraction[i]);
    }
    if ((f - l) * extent < axis.min_pixels[i] - PIXEL_TOLERANCE) {
        lower = std::max(lower, (l * extent + axis.min_pixels[i]) / extent);
    }
    // The cell before wins: when it needed room, the cell after is not checked.
    if (lower >= 0.0) {
        axis.borders[i] = lower;
        return true;
    }
    double upper = 2.0;
    if (r - f < axis.min_fraction[i + 1] - FRACTION_TOLERANCE) {
        upper = std::min(upper, r - axis.min_fraction[i + 1]);
    }
    if ((r - f) * extent < axis.min_pixels[i + 1] - PIXEL_TOLERANCE) {
        upper = std::min(upper, (r * extent - axis.min_pixels[i + 1]) / extent);
    }
    // Past this point neither side produced a usable position; the border keeps its value and
    // false is returned after the error box.
    if (upper <= 1.0) {
        axis.borders[i] = upper;
        return true;
    }
    char text[128];
    std::snprintf(text, sizeof text, "Shouldn't happen (line %d), hold SHIFT to debug", axis.line);
    show_error_box("BV_utils", text);
    return false;
}

bool PANE_SET::apply_all(bool apply, bool trace) {
    bool all = true;
    for (int c = 0; c < columns_; ++c) {
        if (c < columns_ - 1) {
            // The move comes before && all, so each border is still attempted after one fails.
            all = move_vborder(c, v_[c], apply, trace) && all;
        }
        for (int j = 0; j < rows_ - 1; ++j) {
            all = move_hborder(c, j, h_[c][j], apply, trace) && all;
        }
    }
    return all;
}

// The border nearest the mouse among the right and bottom edges of the present cells; column
// and row are -1 when none lies within half a margin (plus 3 pixels).
PANE_SET::BORDER PANE_SET::border_under(int mouse_x, int mouse_y) const {
    BORDER found;
    // Starts at the cut-off and only strictly nearer edges count: margin 16 accepts distances up
    // to 10.
    int best = half_margin_ + 3;
    int edge = 0;
    bool vertical = false;
    int edge_column = 0;
    for (int c = 0; c < columns_; ++c) {
        for (int r = 0; r < rows_; ++r) {
            if (!present_[c][r]) {
                continue;
            }
            const RECT_I rect = cell_rect(c, r);
            // Edges on the inner rectangle's boundary are skipped; the mouse must lie alongside
            // the edge, widened by half a margin.
            if (rect.right != inner_right_ && mouse_y >= rect.top - half_margin_ &&
                mouse_y <= rect.bottom + half_margin_) {
                const int distance = std::abs(mouse_x - rect.right - quarter_margin_);
                if (distance < best) {
                    best = distance, edge = rect.right, vertical = true, edge_column = c;
                }
            }
            if (rect.bottom != inner_bottom_ && mouse_x >= rect.left - half_margin_ &&
                mouse_x <= rect.right + half_margin_) {
                const int distance = std::abs(mouse_y - rect.bottom - quarter_margin_);
                if (distance < best) {
                    best = distance, edge = rect.bottom, vertical = false, edge_column = c;
                }
            }
        }
    }
    // No candidate edge: both indexes stay -1.
    if (best == half_margin_ + 3) {
        return found;
    }
    int nearest_distance = INT32_MAX;
    const int borders = vertical ? columns_ - 1 : rows_ - 1;
    // Maps the chosen pixel edge back to the border whose pixel position lies closest to it plus a
    // quarter margin.
    for (int i = 0; i < borders; ++i) {
        const int position = vertical ? vborder_x(i) : hborder_y(edge_column, i);
        const int distance = std::abs(position - edge - quarter_margin_);
        if (distance < nearest_distance) {
            nearest_distance = distance;
            found.column = vertical ? i : edge_column;
            // Vertical borders report row -1; horizontal ones keep the column of the cell whose
            // edge was hit.
            found.row = vertical ? -1 : i;
        }
    }
    return found;
}

void PANE_SET::hover() {
    int x = 0;
    int y = 0;
    if (global_core == nullptr || global_core->busy() || outer_ == nullptr || !global_core->mouse_in(outer_, x, y)) {
        return;
    }
    const CORE::MOUSE &mouse = global_core->mouse();
    const BORDER border = border_under(mouse.x, mouse.y);
    // Releasing the button ends any drag.
    if (!mouse.left) {
        drag_column_ = drag_row_ = -1;
    }
    // During a drag the cursor stays as it was when the drag began.
    if (drag_column_ >= 0) {
        return;
    }
    if (border.column >= 0 && border.row < 0) {
        global_core->set_cursor(OSW::CURSOR::SIZE_WE);
    } else if (border.column >= 0) {
        global_core->set_cursor(OSW::CURSOR::SIZE_NS);
    } else {
        global_core->set_cursor(OSW::CURSOR::ARROW);
    }
    // While the button is up the hovered border (or -1) is remembered, so the border under the
    // mouse in the last frame before the press becomes the one dragged.
    if (!mouse.left) {
        drag_column_ = border.column;
        drag_row_ = border.row;
    }
}

bool PANE_SET::drag() {
    if (global_core == nullptr || outer_ == nullptr || !global_core->mouse().left || drag_column_ < 0) {
        return false;
    }
    const CORE::MOUSE &mouse = global_core->mouse();
    // Mouse position relative to the outer pane, kept inside it, then divided by its size: x1 100,
    // width 800 and mouse x 500 give 0.5.
    const int x = std::clamp(mouse.x - outer_->x1, 0, outer_->width - 1);
    const int y = std::clamp(mouse.y - outer_->y1, 0, outer_->height - 1);
    if (drag_row_ >= 0) {
        // Drags apply at once and without trace.
        return move_hborder(drag_column_, drag_row_, static_cast<double>(y) / outer_->height, true, false);
    }
    return move_vborder(drag_column_, static_cast<double>(x) / outer_->width, true, false);
}

}  // namespace BV
