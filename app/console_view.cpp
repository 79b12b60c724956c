#include "app/console_view.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "app/console_plain_text.h"
#include "app/hex_dump.h"
#include "framework/core.h"
#include "util/apphelp.h"
#include "util/timeutil.h"
#include "window/osw_messages.h"

namespace {

constexpr int ESCAPE = 27;
constexpr int F3 = OSW::VK_F1 + 2;
constexpr int SEARCH_FIELD_CELLS = 64;
constexpr size_t HEX_OFFSET_LENGTH = 8;

BV::CORE *core()
{
    return BV::global_core;
}

// The x of a column (0 ... plain length) of a line drawn from its segments, each placed at the
// rounded width of those before it, as the drawing does.
int x_of(const std::vector<CONSOLE_SEGMENT> &segments, int column, const BV::FONT &font)
{
    double x = 0;
    for (const CONSOLE_SEGMENT &segment : segments) {
        int length = static_cast<int>(segment.text.size());
        if (column < length)
            return static_cast<int>(x + std::round(measure_text(font, segment.text.substr(0, static_cast<size_t>(column)).c_str())));
        x += std::round(measure_text(font, segment.text.c_str()));
        column -= length;
    }
    return static_cast<int>(x);
}

// The column boundary nearest to x.
int column_at(const std::vector<CONSOLE_SEGMENT> &segments, int x, const BV::FONT &font)
{
    int length = 0;
    for (const CONSOLE_SEGMENT &segment : segments)
        length += static_cast<int>(segment.text.size());
    int low = 0;
    int high = length;
    while (low < high) {
        int middle = (low + high + 1) / 2;
        if (x_of(segments, middle, font) <= x)
            low = middle;
        else
            high = middle - 1;
    }
    if (low < length && 2 * x > x_of(segments, low, font) + x_of(segments, low + 1, font))
        ++low;
    return low;
}

std::vector<CONSOLE_SEGMENT> shown_segments(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return console_segments(line);
}

} // namespace

CONSOLE_VIEW::CONSOLE_VIEW() : CONTROL("Console")
{
    scroll_bar_.set_track_colour(0xFFC10000);
    scroll_bar_.set_normal_colour(0xFFA50000);
    scroll_bar_.set_hover_colour(0xFFFF0000);
    scroll_bar_.set_track_background(0xFF000000);
    scroll_bar_.set_flags(BV::VS_WHOLE_PANE | BV::VS_WHEEL_ALWAYS);
    search_field_.set_name("console search");
    search_field_.set_capacity(SEARCH_FIELD_CELLS, 16);
    search_field_.set_scheme(0);
    search_field_.set_flags(BV::IF_BACKGROUND | BV::IF_CENTRE_V);
    search_field_.set_help("Text to find in the console: Enter and F3 find older lines, Shift+F3 newer ones, Esc closes");
}

CONSOLE_VIEW::~CONSOLE_VIEW()
{
    free_panes();
}

// --- keys and clicks ---

bool CONSOLE_VIEW::on_char(MSG &msg)
{
    if (msg.key == ESCAPE && !msg.ctrl && !msg.alt) {
        if (searching_)
            close_search();
        else if (!selection_.empty())
            selection_.clear();
        else
            return false;
        return true;
    }
    if (take_early_key(msg))
        return true;
    if (!msg.ctrl || msg.alt)
        return false;
    if (msg.key == 'C' && !selection_.empty() && console_ != nullptr) {
        copy_selection();
        return true;
    }
    if (msg.key == 'F') {
        if (!searching_) {
            searching_ = true;
            relayout_ = true;
            focus_pending_ = true;
        } else if (core() != nullptr) {
            core()->set_focus(&search_field_);
        }
        return true;
    }
    return false;
}

// The search field is placed and focused by the next layout; what is typed before that,
// right after Ctrl+F, belongs to it and not to the entry field that still has the focus.
bool CONSOLE_VIEW::take_early_key(const MSG &msg)
{
    if (!focus_pending_)
        return false;
    if (core() == nullptr || core()->focus() == &search_field_) {
        focus_pending_ = false;
        return false;
    }
    if (msg.ctrl || msg.alt)
        return false;
    search_field_.type_char(msg.key);
    return true;
}

// The Esc key comes as a key and then as its character: the key is taken too while the
// character will be, or the application would see a bare Esc key first.
bool CONSOLE_VIEW::on_vk(MSG &msg)
{
    if (msg.key == OSW::VK_ESCAPE)
        return !msg.ctrl && !msg.alt && (searching_ || !selection_.empty());
    if (msg.key != F3 || !searching_ || msg.ctrl || msg.alt)
        return false;
    find(msg.shift ? CONSOLE_SEARCH::DIRECTION::NEWER : CONSOLE_SEARCH::DIRECTION::OLDER);
    return true;
}

bool CONSOLE_VIEW::on_l_click(MSG &msg)
{
    if (entry_ != nullptr && BV::pane_contains(entry_->hit, msg.x, msg.y))
        selection_.clear();
    return false;
}

bool CONSOLE_VIEW::on_l_click_at(MSG &msg, int, int)
{
    queue.push(msg);
    return true;
}

// The release ends a drag wherever it happens, also one whose press still waits in the queue;
// the controls after this one see it as well.
bool CONSOLE_VIEW::on_l_release(MSG &msg)
{
    queue.push(msg);
    return false;
}

bool CONSOLE_VIEW::poll_relayout()
{
    bool relayout = relayout_;
    relayout_ = false;
    return relayout;
}

void CONSOLE_VIEW::close_search()
{
    searching_ = false;
    focus_pending_ = false;
    relayout_ = true;
    match_ = {};
    search_field_.clear();
}

void CONSOLE_VIEW::copy_selection()
{
    copy_to_clipboard(selection_.text(console_->lines()).c_str());
    if (core() != nullptr)
        core()->show_status("Selection copied to clipboard");
}

// --- search ---

void CONSOLE_VIEW::draw_search_field()
{
    if (!searching_ || search_field_.parent() == nullptr)
        return;
    search_field_.redraw();
    if (search_field_.poll_enter())
        find(CONSOLE_SEARCH::DIRECTION::OLDER);
}

// A changed text starts again below the newest line; otherwise the search goes on from the
// match shown.
void CONSOLE_VIEW::find(CONSOLE_SEARCH::DIRECTION direction)
{
    if (console_ == nullptr)
        return;
    std::string_view text = search_field_.text_buffer();
    if (text != search_.text()) {
        search_.set_text(text);
        match_ = {};
    }
    if (text.empty())
        return;
    CONSOLE_POSITION from = match_.found() ? CONSOLE_POSITION{match_.line, match_.column} : CONSOLE_POSITION{INT64_MAX, INT_MAX};
    CONSOLE_MATCH found = search_.find(console_->lines(), from, direction);
    if (!found.found()) {
        if (core() != nullptr)
            core()->show_status("No further match for \"%s\"", search_.text().c_str());
        return;
    }
    match_ = found;
    reveal_line_ = found.line;
    if (core() != nullptr)
        core()->request_redraw();
}

void CONSOLE_VIEW::reveal(const LINE_RING &lines, int64_t line, int fits)
{
    int count = lines.count();
    int64_t newest = lines.number(count - 1);
    if (count == 0 || line < lines.number(0) || line > newest)
        return;
    int age = static_cast<int>(newest - line);
    int &offset = console_->scroll_offset;
    if (age < offset)
        offset = age;
    else if (age >= offset + fits)
        offset = age - fits + 1;
}

// --- panes ---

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
    input = PANE{};
}

// --- the mouse ---

// A point of the text pane in the last frame's lines; above the oldest line it is the oldest.
CONSOLE_POSITION CONSOLE_VIEW::position_at(const LINE_RING &lines, int x, int y)
{
    int count = lines.count();
    int row = y >= bottom_y_ + line_height_ ? 0 : (bottom_y_ + line_height_ - 1 - y) / line_height_;
    int64_t line = std::clamp(shown_newest_ - row, lines.number(0), lines.number(count - 1));
    std::string_view text = lines.oldest(static_cast<int>(line - lines.number(0)));
    return {line, column_at(shown_segments(text), x - text_x_, *font_)};
}

void CONSOLE_VIEW::press(const MSG &msg, const LINE_RING &lines)
{
    int x = msg.x - text_->x1;
    int y = msg.y - text_->y1;
    bool near = std::abs(x - last_click_x_) <= MULTI_CLICK_DISTANCE && std::abs(y - last_click_y_) <= MULTI_CLICK_DISTANCE;
    clicks_ = near && msg.time_us - last_click_us_ <= MULTI_CLICK_US ? clicks_ % 3 + 1 : 1;
    last_click_us_ = msg.time_us;
    last_click_x_ = x;
    last_click_y_ = y;
    CONSOLE_POSITION at = position_at(lines, x, y);
    std::string buffer;
    std::string_view plain = console_plain_text(lines.oldest(static_cast<int>(at.line - lines.number(0))), buffer);
    auto unit = clicks_ == 3   ? CONSOLE_SELECTION::UNIT::LINE
                : clicks_ == 2 ? CONSOLE_SELECTION::UNIT::WORD
                               : CONSOLE_SELECTION::UNIT::CHARACTER;
    selection_.start(at, unit, plain);
    dragging_ = true;
}

// frame:      press in text   held               release (message)      button up unseen
// selection   starts          follows the mouse  ends at the release    ends where it was
void CONSOLE_VIEW::consume_input(const LINE_RING &lines, int fits)
{
    MSG msg;
    while (queue.pop(msg)) {
        if (lines.empty() || shown_newest_ < 0)
            continue;
        if (msg.kind == MSG_L_CLICK) {
            press(msg, lines);
        } else if (msg.kind == MSG_L_RELEASE && dragging_) {
            CONSOLE_POSITION at = position_at(lines, msg.x - text_->x1, msg.y - text_->y1);
            std::string buffer;
            selection_.extend(at, console_plain_text(lines.oldest(static_cast<int>(at.line - lines.number(0))), buffer));
            dragging_ = false;
        }
    }
    follow_drag(lines, fits);
}

// Dragging above or below the text scrolls by a line a frame.
void CONSOLE_VIEW::follow_drag(const LINE_RING &lines, int fits)
{
    if (!dragging_)
        return;
    if (core() == nullptr || !core()->mouse().left || lines.empty()) {
        dragging_ = false;
        return;
    }
    int x = core()->mouse().x - text_->x1;
    int y = core()->mouse().y - text_->y1;
    int &offset = console_->scroll_offset;
    if (y < 0 && offset + fits < lines.count())
        ++offset;
    else if (y >= text_->height && offset > 0)
        --offset;
    CONSOLE_POSITION at = position_at(lines, x, y);
    std::string buffer;
    selection_.extend(at, console_plain_text(lines.oldest(static_cast<int>(at.line - lines.number(0))), buffer));
}

// --- drawing ---

void CONSOLE_VIEW::draw(TERMINAL_CONSOLE &console, BV::FONT &font, int scroll_bar_width)
{
    if (frame_ == nullptr || text_ == nullptr)
        return;
    console_ = &console;
    font_ = &font;
    fill(frame_, BACKGROUND);
    set_rect(text_, text_->x1, text_->y1, frame_->x2 - 4, text_->y2);
    int line_height = font.em_height() + 1;
    int y = text_->height - font.em_height() - 2;
    const LINE_RING &lines = console.lines();
    HEX_DUMP dump(lines);
    int count = hex_view_ ? dump.row_count() : lines.count();
    int &scroll_offset = hex_view_ ? hex_scroll_offset_ : console.scroll_offset;
    int fits = line_height > 0 ? y / line_height + 1 : count;
    // The width of any time: its digits are as wide as each other.
    text_x_ = timestamps && !hex_view_ ? static_cast<int>(std::round(measure_text(font, "00:00:00.000 "))) : 0;
    selection_.keep_from(lines.number(0));
    if (match_.line < lines.number(0))
        match_ = {};
    consume_input(lines, fits);
    if (reveal_line_ >= 0) {
        reveal(lines, reveal_line_, fits);
        reveal_line_ = -1;
    }
    bool dragging = false;
    if (count > fits) {
        set_rect(text_, text_->x1, text_->y1, text_->x2 - scroll_bar_width, text_->y2);
        dragging = scroll_bar_.redraw(fits, count, scroll_offset);
    } else {
        // A view scrolled back before the console was cleared would otherwise skip lines.
        scroll_offset = 0;
    }
    bottom_y_ = y;
    line_height_ = std::max(line_height, 1);
    // Clicks in the hex view select nothing.
    shown_newest_ = count > 0 && !hex_view_ ? lines.number(count - 1 - console.scroll_offset) : -1;
    // A line cut by the top edge would show only its descenders there: whole lines only.
    for (int age = scroll_offset; age < count && y >= 0; ++age) {
        if (hex_view_)
            draw_hex_row(dump.row(count - 1 - age), y, font);
        else
            draw_line(lines, count - 1 - age, y);
        y -= line_height;
    }
    input = *text_;
    input.owns_window = 0;
    console.set_hold(dragging);
}

void CONSOLE_VIEW::draw_line(const LINE_RING &lines, int index, int y)
{
    if (timestamps) {
        char stamp[40];
        format_stamp(stamp, sizeof stamp, lines.time_us(index), STAMP::CLOCK);
        draw_text(text_, 0, y, *font_, stamp, TIME_COLOUR);
    }
    std::vector<CONSOLE_SEGMENT> segments = shown_segments(lines.oldest(index));
    double x = text_x_;
    int length = 0;
    for (const CONSOLE_SEGMENT &segment : segments) {
        draw_text(text_, static_cast<int>(x), y, *font_, segment.text.c_str(), segment.colour);
        x += std::round(measure_text(*font_, segment.text.c_str()));
        length += static_cast<int>(segment.text.size());
    }
    int64_t number = lines.number(index);
    if (match_.found() && match_.line == number)
        draw_range(segments, y, match_.column, std::min(match_.column + match_.length, length), false);
    int start = 0;
    int end = 0;
    if (selection_.columns_in(number, length, start, end))
        draw_range(segments, y, start, end, true);
}

// Columns [start, end) drawn over: inverted (the text's colour behind the background's) for
// the selection, dark on amber for a search match.
void CONSOLE_VIEW::draw_range(const std::vector<CONSOLE_SEGMENT> &segments, int y, int start, int end, bool inverted)
{
    int first = 0;
    for (const CONSOLE_SEGMENT &segment : segments) {
        int last = first + static_cast<int>(segment.text.size());
        int from = std::max(start, first);
        int to = std::min(end, last);
        if (from < to) {
            int x1 = text_x_ + x_of(segments, from, *font_);
            int x2 = text_x_ + x_of(segments, to, *font_);
            fill_rect(text_, x1, y - 1, x2 - 1, y + line_height_ - 2, inverted ? segment.colour : MATCH_BACKGROUND);
            std::string piece = segment.text.substr(static_cast<size_t>(from - first), static_cast<size_t>(to - from));
            draw_text(text_, x1, y, *font_, piece.c_str(), BACKGROUND);
        }
        first = last;
    }
}

void CONSOLE_VIEW::draw_hex_row(const std::string &row, int y, BV::FONT &font)
{
    std::string offset = row.substr(0, HEX_OFFSET_LENGTH);
    draw_text(text_, 0, y, font, offset.c_str(), HEX_OFFSET_COLOUR);
    int x = static_cast<int>(std::round(measure_text(font, offset.c_str())));
    draw_text(text_, x, y, font, row.c_str() + offset.size(), HEX_BYTES_COLOUR);
}
