#include "framework/vscroll.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "framework/core.h"
#include "window/brush.h"
#include "window/draw.h"
#include "window/osw_messages.h"
#include "window/svg_rasterizer.h"

namespace BV {

namespace {

// A 95 x 95 square with a right-pointing arrow cut out of it; turned to point up and down.
constexpr const char *ARROW_SVG =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"95\" height=\"95\" viewBox=\"-949 951 95 95\">"
    "<g id=\"g1\" transform=\"translate(-2.5,-2.5)\">"
    "<path id=\"path2\" d=\"m -851.5,953.5 h -95 v 95 h 95 z m -46.2,66.7 2.4,-12.1 h -28.5 c -1.1,0 -2,-0.9 "
    "-2,-2 v -10.3 c 0,-1.1 0.9,-2 2,-2 h 28.5 l -2.4,-11.9 c -0.4,-1.9 1.9,-3.2 3.4,-1.9 l 21.5,19.6 c 0.9,0.8 "
    "0.9,2.2 0,3 l -21.5,19.6 c -1.5,1.2 -3.8,-0.1 -3.4,-2 z\"/>"
    "</g></svg>";
constexpr double ARROW_SIZE = 95.0;
constexpr int WHEEL_NOTCH = 120;

int rounded(double value) { return static_cast<int>(std::lround(value)); }

bool inside(int x, int y, int x1, int y1, int x2, int y2) { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }

}  // namespace

// One frame's numbers, in pane coordinates.
struct VSCROLL::FRAME {
    PANE *pane = nullptr;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the area
    int width = 0;                       // also the side of each arrow square
    int track_top = 0, track_bottom = 0;
    int track_height = 0;                // U
    int page = 0, total = 0;
    int position = 0;                    // K
    int step = 1;                        // s: lines per wheel notch, key or held arrow frame
    int thumb_top = 0, thumb_bottom = 0;
    bool mouse = false;                  // the mouse is over the window
    int mouse_x = 0, mouse_y = 0;        // pane coordinates
    bool over_thumb = false, over_top = false, over_bottom = false;
};

VSCROLL::VSCROLL() : CONTROL("VScroll") { arrow_.parse(ARROW_SVG); }

bool VSCROLL::on_vk(MSG &msg) {
    static constexpr int KEYS[] = {OSW::VK_PRIOR, OSW::VK_NEXT, OSW::VK_END, OSW::VK_HOME, OSW::VK_UP, OSW::VK_DOWN};
    if (!(flags_ & VS_ACTIVE) || msg.ctrl || msg.alt || std::find(std::begin(KEYS), std::end(KEYS), msg.key) == std::end(KEYS)) {
        return false;
    }
    queue.push(msg);
    return true;
}

bool VSCROLL::on_wheel(MSG &msg) {
    if (!pane_contains(focus_area, msg.x, msg.y) || !((flags_ & VS_WHEEL_ALWAYS) || has_focus())) {
        return false;
    }
    queue.push(msg);
    return true;
}

bool VSCROLL::on_l_click_at(MSG &msg, int, int) {
    queue.push(msg);
    return true;
}

bool VSCROLL::on_l_release_at(MSG &msg, int, int) {
    queue.push(msg);
    return true;
}

uint32_t VSCROLL::set_track_colour(uint32_t colour) { return std::exchange(track_colour_, colour); }
uint32_t VSCROLL::set_normal_colour(uint32_t colour) { return std::exchange(normal_colour_, colour); }
uint32_t VSCROLL::set_track_background(uint32_t colour) { return std::exchange(track_background_, colour); }
uint32_t VSCROLL::set_hover_colour(uint32_t colour) { return std::exchange(hover_colour_, colour); }
uint32_t VSCROLL::set_flags(uint32_t flags) { return std::exchange(flags_, flags); }

void VSCROLL::place(PANE *pane, int x, int y, int right, int bottom) {
    remember_placement(pane, x, y);
    place_right_ = right;
    place_bottom_ = bottom;
}

bool VSCROLL::redraw(int page, int total, int &position) {
    return draw(&placement, placement_value_1, placement_value_2, place_right_, place_bottom_, page, total, position);
}

// The thumb spans the visible part of the total, and is never shorter than MIN_THUMB pixels.
void VSCROLL::place_thumb(FRAME &f, int position) const {
    const double scale = static_cast<double>(f.track_height - 1) / f.total;
    f.thumb_top = f.track_top + rounded(std::max(f.total - position - f.page, 0) * scale);
    f.thumb_bottom = f.track_top + rounded((f.total - position) * scale);
    for (int i = 0; i < MIN_THUMB && f.thumb_bottom - f.thumb_top + 1 < MIN_THUMB; ++i) {
        f.thumb_top = std::max(f.thumb_top - 1, f.track_top);
        f.thumb_bottom = std::min(f.thumb_bottom + 1, f.track_bottom);
    }
}

// Takes the wheel steps, keys and clicks queued since the last frame; returns the step h in
// lines (positive towards the beginning). Keys set the step, wheel notches add to it.
int VSCROLL::consume_input(FRAME &f) {
    const int left = f.pane->x1;
    const int top = f.pane->y1;
    int h = 0;
    MSG record;
    while (queue.pop(record)) {
        const int x = record.x - left;
        const int y = record.y - top;
        switch (record.kind) {
        case MSG_WHEEL:
            h += f.step * (record.user / WHEEL_NOTCH);
            break;
        case MSG_VK:
            h = record.key == OSW::VK_PRIOR ? f.page
                : record.key == OSW::VK_NEXT ? -f.page
                : record.key == OSW::VK_END  ? -f.position
                : record.key == OSW::VK_HOME ? f.total - f.position - f.page
                : record.key == OSW::VK_UP   ? f.step
                                             : -f.step;
            break;
        case MSG_L_CLICK:
            if (inside(x, y, f.x1, f.thumb_top, f.x2, f.thumb_bottom)) {
                thumb_pressed_ = 1;
            } else if (y < f.track_top) {
                top_pressed_ = 1;
            } else if (y > f.track_bottom) {
                bottom_pressed_ = 1;
            } else {
                // A track jump: the clicked point becomes the thumb's and dragging starts there.
                const int clicked = std::clamp(y - f.track_top, 0, f.track_height - 1);
                const int a = rounded(static_cast<double>(f.total) * clicked / (f.track_height - 1));
                f.position = std::max(a > f.page ? f.total - a : f.total - f.page, 0);
                drag_start_x_ = x - f.x1;
                drag_start_y_ = clicked;
                drag_start_position_ = f.position;
                dragging_ = 1;
            }
            break;
        case MSG_L_RELEASE:
            if (y < f.track_top) {
                top_pressed_ = 0;
            } else if (y > f.track_bottom) {
                bottom_pressed_ = 0;
            }
            break;
        default:
            break;
        }
    }
    return h;
}

// An arrow counts as hovered only while the thumb is neither hovered nor dragged; a hovered,
// pressed arrow scrolls by one step every frame.
void VSCROLL::hover(FRAME &f, int &step) {
    if (!f.mouse) {
        return;
    }
    const int x = f.mouse_x;
    const int y = f.mouse_y;
    f.over_thumb = inside(x, y, f.x1, f.thumb_top, f.x2, f.thumb_bottom);
    const bool arrows = !f.over_thumb && !dragging_;
    f.over_top = arrows && inside(x, y, f.x1, f.y1, f.x2, f.y1 + f.width - 1);
    f.over_bottom = arrows && inside(x, y, f.x1, f.y2 - f.width + 1, f.x2, f.y2);
    if (f.over_top && top_pressed_) {
        step = f.step;
    } else if (f.over_bottom && bottom_pressed_) {
        step = -f.step;
    }
}

// Dragging the thumb: the position follows the mouse while it stays within two widths of
// where the drag began sideways, and freezes while it is further away.
//
// frame:      press on thumb   move (near)          move (far sideways)   release
// dragging    starts           yes                  yes                   no
// position    kept             follows the mouse    frozen                kept
void VSCROLL::drag(FRAME &f) {
    if (!f.mouse) {
        return;
    }
    const int x = f.mouse_x - f.x1;
    const int y = f.mouse_y - f.track_top;
    if (f.over_thumb && thumb_pressed_ && !dragging_) {
        drag_start_x_ = x;
        drag_start_y_ = y;
        drag_start_position_ = f.position;
        dragging_ = 1;
    }
    if (!dragging_ || std::abs(x - drag_start_x_) >= 2 * f.width) {
        return;
    }
    const int moved = std::min(y, f.track_height - 1) - drag_start_y_;
    const int position = drag_start_position_ - rounded(static_cast<double>(f.total) * moved / (f.track_height - 1));
    f.position = std::clamp(position, 0, std::max(f.total - f.page, 0));
}

void VSCROLL::draw_arrows(const FRAME &f) {
    const double scale = f.width / ARROW_SIZE;
    const double centre_x = f.x1 + f.width / 2.0;
    const int32_t flags = SVG_RASTERIZER::COLOUR_OVERRIDE | SVG_RASTERIZER::FILL;
    arrow_.draw(f.pane, centre_x, f.y1 + f.width / 2.0, scale, scale, std::numbers::pi / 2, flags, HSVG::NO_HIT,
                HSVG::NO_HIT, f.over_top ? hover_colour_ : normal_colour_);
    arrow_.draw(f.pane, centre_x, f.y2 - f.width + 1 + f.width / 2.0, scale, scale, -std::numbers::pi / 2, flags,
                HSVG::NO_HIT, HSVG::NO_HIT, f.over_bottom ? hover_colour_ : normal_colour_);
}

bool VSCROLL::draw(PANE *pane, int x, int y, int right, int bottom, int page, int total, int &position) {
    if (pane == nullptr || pane->window == nullptr || bottom - y + 1 < MIN_HEIGHT || right < x || total <= 0) {
        return false;
    }
    if (!(flags_ & VS_MANUAL)) {
        flags_ = has_focus() ? flags_ | VS_ACTIVE : flags_ & ~VS_ACTIVE;
    }
    FRAME f;
    f.pane = pane;
    f.x1 = x, f.y1 = y, f.x2 = right, f.y2 = bottom;
    f.width = right - x + 1;
    f.track_top = y + f.width + 1;
    f.track_bottom = bottom - f.width + 1;
    f.track_height = f.track_bottom - f.track_top + 1;
    if (f.track_height < 2) {
        return false;  // a bar wider than its height leaves no track
    }
    f.page = page;
    f.total = total;
    // A page larger than the total leaves nothing to scroll: the position stays 0.
    f.position = std::max(std::min(position, total - page), 0);
    f.step = std::max(page / 8, 1);
    fill_brush_rect(pane, x, f.track_top, right, f.track_bottom,
                    BRUSH{BRUSH::STYLE::HATCH_20, track_colour_, track_background_});
    place_thumb(f, f.position);
    int h = consume_input(f);
    if (global_core == nullptr || !global_core->mouse().left) {
        top_pressed_ = bottom_pressed_ = thumb_pressed_ = dragging_ = 0;
    }
    PANE area{};
    derive_pane(&area, pane, x, y, right, bottom);
    area.owns_window = 0;
    if (global_core != nullptr && global_core->mouse_in(pane, f.mouse_x, f.mouse_y)) {
        f.mouse = true;
    }
    // Input taken in this frame asks for another frame at once, so that an owner that drew
    // before the bar shows the new position. A held arrow does not: it steps in every frame
    // anyway, and asking from each of those frames would make the next poll draw the next one,
    // frame after frame at the polling rate instead of the frame timer's.
    const bool moved_by_input = h != 0;
    hover(f, h);
    if (h != 0) {
        f.position = std::clamp(f.position + h, 0, std::max(total - page, 0));
        if (moved_by_input && global_core != nullptr) {
            global_core->request_redraw();
        }
    }
    draw_arrows(f);
    drag(f);
    place_thumb(f, f.position);
    const bool lit = f.over_thumb || dragging_ || (flags_ & VS_ACTIVE);
    fill_rect(pane, x, f.thumb_top, right, f.thumb_bottom, lit ? hover_colour_ : normal_colour_);
    track_top_ = f.track_top;
    track_bottom_ = f.track_bottom;
    thumb_top_ = f.thumb_top;
    thumb_bottom_ = f.thumb_bottom;
    position = f.position;
    input = area;
    hit = area;
    if (flags_ & VS_WHOLE_PANE) {
        hit = *pane;
        hit.owns_window = 0;
    }
    focus_area = *pane;
    focus_area.owns_window = 0;
    return dragging_ != 0;
}

}  // namespace BV
