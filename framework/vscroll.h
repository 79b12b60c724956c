// BV::VSCROLL: the framework's vertical scroll bar. It keeps no model: every frame the owner
// passes the visible lines (page), the total and the position, and draw() applies the input
// queued since the last frame and hands the new position back. The position counts lines back
// from the end: 0 shows the newest lines, total - page the beginning. Main thread only.
#pragma once

#include <cstdint>

#include "framework/control.h"
#include "window/hsvg.h"
#include "window/pane.h"

namespace BV {

enum VSCROLL_FLAGS : uint32_t {
    VS_ACTIVE = 0x1,        // keys are accepted
    VS_MANUAL = 0x2,        // the owner sets VS_ACTIVE; otherwise it follows the focus
    VS_WHOLE_PANE = 0x4,    // the hit pane is the whole pane passed to draw()
    VS_WHEEL_ALWAYS = 0x8,  // wheel input without the focus
};

class VSCROLL : public CONTROL {
public:
    static constexpr int MIN_HEIGHT = 84;   // an area of 83 pixels or less draws nothing
    static constexpr int MIN_THUMB = 20;    // pixels

    VSCROLL();

    // --- CONTROL hooks ---
    bool on_vk(MSG &msg) override;
    bool on_wheel(MSG &msg) override;
    bool on_l_click_at(MSG &msg, int x, int y) override;
    bool on_l_release_at(MSG &msg, int x, int y) override;

    virtual uint32_t set_track_colour(uint32_t colour);
    virtual uint32_t set_normal_colour(uint32_t colour);
    virtual uint32_t set_track_background(uint32_t colour);
    virtual uint32_t set_hover_colour(uint32_t colour);
    virtual uint32_t set_flags(uint32_t flags);
    virtual bool is_active() const { return (flags_ & VS_ACTIVE) != 0; }
    virtual bool is_inactive() const { return (flags_ & VS_ACTIVE) == 0; }
    using CONTROL::activate;  // activate(bool) of the control base stays reachable
    virtual void activate() { flags_ |= VS_ACTIVE; }
    virtual void deactivate() { flags_ &= ~VS_ACTIVE; }
    virtual void place(PANE *pane, int x, int y, int right, int bottom);
    virtual bool redraw(int page, int total, int &position);
    // Returns whether the thumb is being dragged.
    virtual bool draw(PANE *pane, int x, int y, int right, int bottom, int page, int total, int &position);

    // --- read access: the last frame's geometry, in pane coordinates ---
    uint32_t flags() const { return flags_; }
    int track_top() const { return track_top_; }
    int track_bottom() const { return track_bottom_; }
    int thumb_top() const { return thumb_top_; }
    int thumb_bottom() const { return thumb_bottom_; }
    bool dragging() const { return dragging_ != 0; }
    bool arrow_loaded() const { return arrow_.loaded(); }

private:
    struct FRAME;

    void place_thumb(FRAME &f, int position) const;
    int consume_input(FRAME &f);
    void hover(FRAME &f, int &step);
    void drag(FRAME &f);
    void draw_arrows(const FRAME &f);

    uint32_t flags_ = 0;
    HSVG arrow_;
    uint8_t top_pressed_ = 0;
    uint8_t bottom_pressed_ = 0;
    uint8_t thumb_pressed_ = 0;
    int drag_start_x_ = 0;
    int drag_start_y_ = 0;
    int drag_start_position_ = 0;
    uint8_t dragging_ = 0;
    uint32_t track_colour_ = 0xFFFFFF00;
    uint32_t normal_colour_ = 0xFFFF00FF;
    uint32_t hover_colour_ = 0xFF00FF00;
    uint32_t track_background_ = 0xFF000000;
    int place_right_ = 0;  // the placement's x and y are CONTROL's placement values
    int place_bottom_ = 0;
    int track_top_ = 0;
    int track_bottom_ = 0;
    int thumb_top_ = 0;
    int thumb_bottom_ = 0;
};

}  // namespace BV
