// CONSOLE_VIEW: draws a TERMINAL_CONSOLE once per frame: the dark frame, the newest lines that
// fit from the bottom up with their colour escapes, and the scroll bar when they do not all fit.
// The scroll bar's dragging state decides whether received lines are held back. Optional
// extras: each line's time in front of it, and the hex view of the received bytes in place of
// the lines (with a scroll position of its own, so the line view comes back unchanged). Main
// thread.
//
// It is also the control of the console's text: a drag selects characters, a double click
// words, a triple click lines (shown inverted); Ctrl+C and Ctrl+Shift+C copy a selection as
// plain text before the entry field sees the key; Ctrl+F opens the search field, in which Enter
// and F3 find the next match towards older lines, Shift+F3 towards newer ones; Esc closes the
// search field or clears the selection and goes no further. Keys reach it whatever has the
// focus, so its owner adds it as a child before the entry field. It never takes the focus
// itself: a click on the console leaves the focus with the scroll bar. Main thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/console_search.h"
#include "app/console_selection.h"
#include "app/console_text.h"
#include "app/terminal_console.h"
#include "framework/BV_controls.h"
#include "window/gdifx.h"

class CONSOLE_VIEW : public BV::CONTROL {
public:
    static constexpr uint32_t BACKGROUND = 0xFF21050E;
    // Dim, and none of the colours a line's escapes select.
    static constexpr uint32_t TIME_COLOUR = 0xFF8C8270;
    static constexpr uint32_t HEX_OFFSET_COLOUR = 0xFF8C8270;
    static constexpr uint32_t HEX_BYTES_COLOUR = 0xFFE6E6E6;
    static constexpr uint32_t MATCH_BACKGROUND = 0xFFFFB000;
    static constexpr int64_t MULTI_CLICK_US = 400'000;
    static constexpr int MULTI_CLICK_DISTANCE = 4; // pixels

    CONSOLE_VIEW();
    ~CONSOLE_VIEW() override;

    // --- CONTROL hooks ---
    bool on_char(MSG &msg) override;
    bool on_vk(MSG &msg) override;
    bool on_l_click(MSG &msg) override;
    bool on_l_click_at(MSG &msg, int x, int y) override;
    bool on_l_release(MSG &msg) override;

    // The frame pane and the text pane inside it (view-pane coordinates), replacing old ones.
    void create_panes(PANE *view, int x1, int y1, int x2, int y2, int text_inset);
    // Moves both panes' top edge down (extra button rows take the room).
    void lower_top(int pixels);
    // The scroll bar along the frame's right edge; width in pixels.
    void place_scroll_bar(int width);
    void free_panes();

    void draw(TERMINAL_CONSOLE &console, BV::FONT &console_font, int scroll_bar_width);

    // Lines start with the time their first byte arrived, "HH:MM:SS.mmm".
    bool timestamps = false;
    void toggle_hex_view() { hex_view_ = !hex_view_; }
    bool hex_view() const { return hex_view_; }

    // A click inside this control's hit pane clears the selection (the entry field's).
    void set_entry(const BV::CONTROL *entry) { entry_ = entry; }
    // The search field while it is open: placed and drawn by the owner on the entry row.
    bool searching() const { return searching_; }
    BV::INPUT_LINE &search_field() { return search_field_; }
    void draw_search_field();
    // True once after the search field opened or closed: the owner lays out the entry row.
    bool poll_relayout();

    const CONSOLE_SELECTION &selection() const { return selection_; }
    const CONSOLE_MATCH &match() const { return match_; }

    PANE *frame() const { return frame_; }
    PANE *text() const { return text_; }
    BV::VSCROLL &scroll_bar() { return scroll_bar_; }

private:
    void draw_line(const LINE_RING &lines, int index, int y);
    void draw_hex_row(const std::string &row, int y, BV::FONT &font);
    void consume_input(const LINE_RING &lines, int fits);
    void follow_drag(const LINE_RING &lines, int fits);
    void press(const MSG &msg, const LINE_RING &lines);
    CONSOLE_POSITION position_at(const LINE_RING &lines, int x, int y);
    void reveal(const LINE_RING &lines, int64_t line, int fits);
    void find(CONSOLE_SEARCH::DIRECTION direction);
    void close_search();
    bool take_early_key(const MSG &msg);
    void copy_selection();
    void draw_range(const std::vector<CONSOLE_SEGMENT> &segments, int y, int start, int end, bool inverted);

    PANE *frame_ = nullptr;
    PANE *text_ = nullptr;
    BV::VSCROLL scroll_bar_;
    bool hex_view_ = false;
    int hex_scroll_offset_ = 0; // newest hex rows scrolled out of view below the pane
    BV::INPUT_LINE search_field_;
    const BV::CONTROL *entry_ = nullptr;
    TERMINAL_CONSOLE *console_ = nullptr; // the console of the last frame, which the keys act on
    BV::FONT *font_ = nullptr;
    CONSOLE_SELECTION selection_;
    CONSOLE_SEARCH search_;
    CONSOLE_MATCH match_;
    bool searching_ = false;
    bool focus_pending_ = false; // opened, and the search field not focused yet
    bool relayout_ = false;
    int64_t reveal_line_ = -1; // a match to scroll into view in the next frame
    // The last frame's geometry, in which clicks are read: the number of the bottom line, its
    // top in the text pane and the line height.
    int64_t shown_newest_ = -1;
    int bottom_y_ = 0;
    int line_height_ = 1;
    int text_x_ = 0; // where a line's text starts: after its time when times are shown
    bool dragging_ = false;
    int clicks_ = 0;
    int64_t last_click_us_ = 0;
    int last_click_x_ = 0;
    int last_click_y_ = 0;
};
