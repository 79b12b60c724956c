#include "app/console_view.h"

#include <cmath>

#include "app/console_text.h"

CONSOLE_VIEW::CONSOLE_VIEW()
{
    scroll_bar_.set_track_colour(0xFFC10000);
    scroll_bar_.set_normal_colour(0xFFA50000);
    scroll_bar_.set_hover_colour(0xFFFF0000);
    scroll_bar_.set_track_background(0xFF000000);
    scroll_bar_.set_flags(BV::VS_WHOLE_PANE | BV::VS_WHEEL_ALWAYS);
}

CONSOLE_VIEW::~CONSOLE_VIEW()
{
    free_panes();
}

void CONSOLE_VIEW::create_panes(PANE *view, int x1, int y1, int x2, int y2, int text_inset)
{
    free_panes();
    frame_ = sub_pane(view, x1, y1, x2, y2);
    text_ = sub_pane(view, x1 + text_inset, y1, x2 - text_inset, y2);
}

void CONSOLE_VIEW::lower_top(int pixels)
{
    for (PANE *pane : {frame_, text_})
        if (pane != nullptr)
            set_rect(pane, pane->x1, pane->y1 + pixels, pane->x2, pane->y2);
}

void CONSOLE_VIEW::place_scroll_bar(int width)
{
    if (frame_ == nullptr)
        return;
    int right = frame_->width - 2;
    scroll_bar_.place(frame_, right - width + 1, 3, right, frame_->height - 6);
}

void CONSOLE_VIEW::free_panes()
{
    for (PANE **pane : {&frame_, &text_})
        if (*pane != nullptr) {
            free_pane(*pane);
            *pane = nullptr;
        }
}

void CONSOLE_VIEW::draw(TERMINAL_CONSOLE &console, BV::FONT &font, int scroll_bar_width)
{
    if (frame_ == nullptr || text_ == nullptr)
        return;
    fill(frame_, BACKGROUND);
    set_rect(text_, text_->x1, text_->y1, frame_->x2 - 4, text_->y2);
    int line_height = font.em_height() + 1;
    int y = text_->height - font.em_height() - 2;
    const LINE_RING &lines = console.lines();
    int count = lines.count();
    int fits = line_height > 0 ? y / line_height + 1 : count;
    bool dragging = false;
    if (count > fits) {
        set_rect(text_, text_->x1, text_->y1, text_->x2 - scroll_bar_width, text_->y2);
        dragging = scroll_bar_.redraw(fits, count, console.scroll_offset);
    } else {
        // A view scrolled back before the console was cleared would otherwise skip lines.
        console.scroll_offset = 0;
    }
    // A line cut by the top edge would show only its descenders there: whole lines only.
    for (int age = console.scroll_offset; age < count && y >= 0; ++age) {
        draw_line(lines.newest(age), y, font);
        y -= line_height;
    }
    console.set_hold(dragging);
}

void CONSOLE_VIEW::draw_line(const std::string &line, int y, BV::FONT &font)
{
    // The stored line ends in "\r\n", which is no text to draw.
    std::string_view shown(line);
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
        shown.remove_suffix(1);
    double x = 0;
    for (const CONSOLE_SEGMENT &segment : console_segments(shown)) {
        draw_text(text_, static_cast<int>(x), y, font, segment.text.c_str(), segment.colour);
        x += std::round(measure_text(font, segment.text.c_str()));
    }
}
