// CONSOLE_VIEW: draws a TERMINAL_CONSOLE once per frame: the dark frame, the newest lines that
// fit from the bottom up with their colour escapes, and the scroll bar when they do not all fit.
// The scroll bar's dragging state decides whether received lines are held back. Optional
// extras: each line's time in front of it, and the hex view of the received bytes in place of
// the lines (with a scroll position of its own, so the line view comes back unchanged). Main
// thread.
#pragma once

#include "app/terminal_console.h"
#include "framework/BV_controls.h"
#include "window/gdifx.h"

class CONSOLE_VIEW {
public:
    static constexpr uint32_t BACKGROUND = 0xFF21050E;
    // Dim, and none of the colours a line's escapes select.
    static constexpr uint32_t TIME_COLOUR = 0xFF8C8270;
    static constexpr uint32_t HEX_OFFSET_COLOUR = 0xFF8C8270;
    static constexpr uint32_t HEX_BYTES_COLOUR = 0xFFE6E6E6;

    CONSOLE_VIEW();
    ~CONSOLE_VIEW();
    CONSOLE_VIEW(const CONSOLE_VIEW &) = delete;
    CONSOLE_VIEW &operator=(const CONSOLE_VIEW &) = delete;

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

    PANE *frame() const { return frame_; }
    PANE *text() const { return text_; }
    BV::VSCROLL &scroll_bar() { return scroll_bar_; }

private:
    void draw_line(const LINE_RING &lines, int index, int y, BV::FONT &font);
    void draw_hex_row(const std::string &row, int y, BV::FONT &font);

    PANE *frame_ = nullptr;
    PANE *text_ = nullptr;
    BV::VSCROLL scroll_bar_;
    bool hex_view_ = false;
    int hex_scroll_offset_ = 0; // newest hex rows scrolled out of view below the pane
};
