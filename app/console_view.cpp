#include "app/console_view.h"

#include <cmath>

#include "app/console_text.h"
#include "app/hex_dump.h"
#include "util/timeutil.h"

namespace {

constexpr size_t HEX_OFFSET_LENGTH = 8;

} // namespace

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
    HEX_DUMP dump(lines);
    int count = hex_view_ ? dump.row_count() : lines.count();
    int &scroll_offset = hex_view_ ? hex_scroll_offset_ : console.scroll_offset;
    int fits = line_height > 0 ? y / line_height + 1 : count;
    bool dragging = false;
    if (count > fits) {
        set_rect(text_, text_->x1, text_->y1, text_->x2 - scroll_bar_width, text_->y2);
        dragging = scroll_bar_.redraw(fits, count, scroll_offset);
    } else {
        // A view scrolled back before the console was cleared would otherwise skip lines.
        scroll_offset = 0;
    }
    // A line cut by the top edge would show only its descenders there: whole lines only.
    for (int age = scroll_offset; age < count && y >= 0; ++age) {
        if (hex_view_)
            draw_hex_row(dump.row(count - 1 - age), y, font);
        else
            draw_line(lines, count - 1 - age, y, font);
        y -= line_height;
    }
    console.set_hold(dragging);
}

void CONSOLE_VIEW::draw_line(const LINE_RING &lines, int index, int y, BV::FONT &font)
{
    // The stored line ends in "\r\n", which is no text to draw.
    std::string_view shown = lines.oldest(index);
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
        shown.remove_suffix(1);
    double x = 0;
    if (timestamps) {
        char stamp[40];
        format_stamp(stamp, sizeof stamp, lines.time_us(index), STAMP::CLOCK);
        std::string text = std::string(stamp) + " ";
        draw_text(text_, 0, y, font, text.c_str(), TIME_COLOUR);
        x = std::round(measure_text(font, text.c_str()));
    }
    for (const CONSOLE_SEGMENT &segment : console_segments(shown)) {
        draw_text(text_, static_cast<int>(x), y, font, segment.text.c_str(), segment.colour);
        x += std::round(measure_text(font, segment.text.c_str()));
    }
}

void CONSOLE_VIEW::draw_hex_row(const std::string &row, int y, BV::FONT &font)
{
    std::string offset = row.substr(0, HEX_OFFSET_LENGTH);
    draw_text(text_, 0, y, font, offset.c_str(), HEX_OFFSET_COLOUR);
    int x = static_cast<int>(std::round(measure_text(font, offset.c_str())));
    draw_text(text_, x, y, font, row.c_str() + offset.size(), HEX_BYTES_COLOUR);
}
