// BV::PANE_SET: a grid of cell panes inside one outer pane, separated by borders that sit at
// fractions of the outer pane's size, so the layout scales with the window and persists as a
// short descriptor text. Main thread only; the outer pane must outlive every init().
#pragma once

#include "window/gdifx.h"

#include <array>

namespace BV {

class PANE_SET {
public:
    static constexpr int MAX_COLUMNS = 16;
    static constexpr int MAX_ROWS = 16;

    PANE_SET(int columns, int rows);
    virtual ~PANE_SET();
    PANE_SET(const PANE_SET &) = delete;
    PANE_SET &operator=(const PANE_SET &) = delete;

    virtual void init(PANE *outer, int margin);
    virtual void show_cell(int column, int row);
    virtual PANE *hide_cell(int column, int row);
    virtual bool set_cell(int column, int row, bool on);
    virtual bool set_cell_raw(int column, int row, int on);
    // Reads "v0=0.5 h0=0.25, ..." items; false (and a log line) at the first bad item.
    virtual bool parse(const char *text);
    // Writes the descriptor (at most size - 1 characters) and returns the buffer.
    virtual char *write(char *buffer, int size);
    virtual void set_min_width(int column, double fraction, int pixels);
    virtual void set_min_height(int column, int row, double fraction, int pixels);
    virtual void set_max_width(int column, int pixels);
    virtual void set_max_height(int column, int row, int pixels);
    // row == -1 asks about vertical border `column`.
    virtual bool border_used(int column, int row);
    virtual bool move_vborder(int border, double fraction, bool apply, bool trace);
    virtual bool move_hborder(int column, int border, double fraction, bool apply, bool trace);
    virtual bool apply_all(bool apply, bool trace);
    virtual bool place();
    virtual void hover();
    virtual bool drag();

    int vborder_x(int border) const;
    int hborder_y(int column, int border) const;
    double vborder(int border) const { return v_[border]; }
    double hborder(int column, int border) const { return h_[column][border]; }
    bool present(int column, int row) const { return present_[column][row] != 0; }
    PANE *cell(int column, int row) { return &cells_[column][row]; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int dragged_column() const { return drag_column_; }
    int dragged_row() const { return drag_row_; }

private:
    struct RECT_I {
        int left, top, right, bottom;
    };
    // One axis of the solver: the borders of a column (or the vertical borders) with the
    // limits of the cells on each side of them.
    struct AXIS {
        double *borders;       // fractions
        int count;             // cells along the axis
        int extent;            // outer width or height in pixels
        const double *min_fraction;
        const int *min_pixels;
        const int *max_pixels;
        int line;              // reported in the "Shouldn't happen" box
    };

    enum PUSH { PUSH_BOTH, PUSH_LEFT, PUSH_RIGHT };

    struct BORDER {
        int column = -1;
        int row = -1;
    };

    BORDER border_under(int mouse_x, int mouse_y) const;
    // Cell indexes outside the 16 x 16 grid are a caller's error.
    void check_cell(int column, int row) const;
    AXIS vertical_axis();
    AXIS horizontal_axis(int column);
    bool move_border(const AXIS &axis, int border, double fraction, bool apply, bool trace, PUSH push);
    bool nearest_feasible(const AXIS &axis, int border, double fraction);
    RECT_I cell_rect(int column, int row) const;
    bool column_used(int column) const;
    int first_column_after(int column) const;
    int first_row_after(int column, int row) const;

    PANE *outer_ = nullptr;
    std::array<std::array<unsigned char, MAX_ROWS>, MAX_COLUMNS> present_{};
    std::array<double, MAX_COLUMNS> min_width_fraction_{};
    std::array<int, MAX_COLUMNS> min_width_pixels_{};
    std::array<std::array<double, MAX_ROWS>, MAX_COLUMNS> min_height_fraction_{};
    std::array<std::array<int, MAX_ROWS>, MAX_COLUMNS> min_height_pixels_{};
    std::array<int, MAX_COLUMNS> max_width_pixels_{};
    std::array<std::array<int, MAX_ROWS>, MAX_COLUMNS> max_height_pixels_{};
    int columns_ = 1;
    int rows_ = 1;
    int margin_ = 16;
    int half_margin_ = 8;
    int quarter_margin_ = 4;
    int inner_left_ = 0;
    int inner_top_ = 0;
    int inner_right_ = 0;
    int inner_bottom_ = 0;
    int drag_column_ = -1;
    int drag_row_ = -1;
    std::array<double, MAX_COLUMNS> v_{};
    std::array<std::array<double, MAX_ROWS>, MAX_COLUMNS> h_{};
    std::array<std::array<PANE, MAX_ROWS>, MAX_COLUMNS> cells_{};
};

}  // namespace BV
