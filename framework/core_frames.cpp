// The CORE's frames: pacing, the surface and its panes, the status line, presenting.
#include <algorithm>

#include "framework/core.h"
#include "util/settings.h"
#include "window/draw.h"

namespace BV {

// Caps the frame time used for pacing, so one slow frame delays that instrument's next frame by at
// most 2 s.
static constexpr int64_t LONGEST_COUNTED_FRAME_US = 1'000'000;

int CORE::status_font_size(int client_height)
{
    // Example: height 990 gives 15; 600 gives 9, raised to 12; 2000 gives 30, capped at 24.
    return std::min(24, std::max(12, client_height / 66));
}

void CORE::redraw_all()
{
    // While raised, the nesting makes a frame_timer reached from inside a frame return at once and
    // stops poll from shutting down.
    ++paint_nesting_;
    for (INSTRUMENT *instrument = head_; instrument != nullptr; instrument = instrument->next_)
        instrument->frame();
    --paint_nesting_;
}

// Each instrument is drawn at most every 2 x its last frame time (at least every 2 s while that
// slow), so drawing takes at most half of the time whatever the timer period.
void CORE::frame_timer()
{
    // Re-entry from inside a frame or redraw is dropped, not queued.
    if (paint_nesting_ > 0)
        return;
    ++paint_nesting_;
    processing_cycle();
    int64_t now = timer_->now();
    // A pending redraw request makes every instrument due now and clears the count.
    bool forced = redraw_requests_ > 0;
    if (forced)
        redraw_requests_ = 0;
    bool drew = false;
    for (INSTRUMENT *instrument = head_; instrument != nullptr; instrument = instrument->next_) {
        if (forced)
            instrument->next_due = now;
        if (now < instrument->next_due)
            continue;
        int64_t start = timer_->now();
        instrument->frame();
        int64_t end = timer_->now();
        // The next due time counts from the tick's start, not the frame's end. Example: a 30 ms
        // frame makes the instrument due 60 ms after now; a 3 s frame counts as 1 s, so it is due
        // 2 s later.
        instrument->next_due = now + 2 * std::min(end - start, LONGEST_COUNTED_FRAME_US);
        drew = true;
    }
    // With no instruments attached, every tick still paints, so the status line keeps being drawn.
    if (drew || head_ == nullptr)
        paint();
    --paint_nesting_;
}

void CORE::paint()
{
    // Skipped before startup has made the window, panes and status font, and again after shutdown.
    if (window_ == nullptr || main_pane_ == nullptr || status_font_.font() == nullptr)
        return;
    draw_status_line();
    present(main_pane_, window_);
    int64_t now = timer_->now();
    if (last_paint_us_ >= 0)
        frames_per_second_ = 1'000'000.0 / static_cast<double>(now - last_paint_us_ + 1) * 0.2 + frames_per_second_ * 0.8;
    last_paint_us_ = now;
    if (workspace_ != nullptr)
        workspace_->reset();
}

void CORE::resize()
{
    int width = 0;
    int height = 0;
    OSW::client_size(width, height);
    // A zero-sized client area keeps the old panes and sizes.
    if (width <= 0 || height <= 0 || status_font_.font() == nullptr)
        return;
    client_width_ = width;
    client_height_ = height;
    status_font_.set_size(status_font_size(height));
    // Example: height 990 gives a 15-point font and a status line one and a half em heights tall.
    status_line_height_ = 3 * status_font_.em_height() / 2;

    free_pane(status_pane_);
    free_pane(main_pane_);
    status_pane_ = main_pane_ = nullptr;
    // The panes are rebuilt on every call, but the surface only when the client size changed.
    if (surface_ == nullptr || width != surface_width_ || height != surface_height_) {
        free_window(surface_);
        surface_ = new_window(width, height);
        // Both panes stay null here, so paint and the status line are skipped until a later resize
        // succeeds.
        if (surface_ == nullptr)
            return;
        create_buffers(surface_);
        surface_width_ = width;
        surface_height_ = height;
    }
    main_pane_ = new_pane(surface_, 0, 0, width - 1, height - 1);
    // The status pane covers the bottom status_line_height_ rows of the main pane, and the
    // instruments lay out after it exists.
    status_pane_ = sub_pane(main_pane_, 0, height - status_line_height_, width - 1, height - 1);
    if (head_ != nullptr) {
        for (INSTRUMENT *instrument = head_; instrument != nullptr; instrument = instrument->next_)
            instrument->layout();
    } else {
        fill(main_pane_, global_settings().COLOR_WINDOW_BKGND);
    }
}

// Alerts and warnings share a colour, and every role other than hint uses the status text colour.
static uint32_t role_colour(STATUS_LINE::ROLE role)
{
    const GLOBAL_SETTINGS &settings = global_settings();
    switch (role) {
    case STATUS_LINE::ROLE::ALERT:
    case STATUS_LINE::ROLE::WARNING: return settings.COLOR_ALERT_TEXT;
    case STATUS_LINE::ROLE::HINT: return settings.COLOR_DARK_HELP_TEXT;
    default: return settings.COLOR_DARK_STATUS_TEXT;
    }
}

void CORE::draw_status_line()
{
    const GLOBAL_SETTINGS &settings = global_settings();
    PANE *pane = status_pane_;
    if ((status_line_mode & 1) == 0) {
        fill(pane, settings.COLOR_WINDOW_BKGND);
        return;
    }
    // Centres the text vertically in the status pane.
    int text_y = (pane->height - status_font_.em_height()) / 2;
    std::string fallback = std::string(folders_.product.data()) + " V" + version_;
    STATUS_LINE::VIEW view = status_line_.take_view(fallback, settings.show_FPS, frames_per_second_);

    fill(pane, settings.COLOR_STATUS_LINE_BKGND);
    line(pane, 0, 0, pane->width - 1, 0, settings.COLOR_STATUS_LINE_BORDER);
    int margin = status_font_.nominal_size();
    // The notice starts ten margins from the right edge. Example: margin 12 on a 1000-wide pane
    // puts it at x 880 and ends the text pane at 867.
    int notice_x = pane->width - 10 * margin;
    // A long text stops a margin before the notice instead of running into it.
    PANE text_pane{};
    derive_pane(&text_pane, pane, 0, 0, view.notice.empty() ? pane->width - 1 : notice_x - margin - 1,
                pane->height - 1);
    text_pane.clip = nullptr;
    // A pane so narrow that the text pane is no wider than the margin draws no text.
    if (text_pane.width > margin)
        draw_text(&text_pane, margin, text_y + 1, status_font_, view.text.c_str(), role_colour(view.role));
    if (!view.notice.empty())
        draw_text(pane, notice_x, text_y + 1, status_font_, view.notice.c_str(), settings.COLOR_NOTICE_TEXT);
    // The size grip is drawn only when the window is not maximised, 16 pixels in from the main
    // pane's bottom-right corner.
    if (!maximised_)
        draw_size_grip(main_pane_, main_pane_->width - 16, main_pane_->height - 16);
}

}  // namespace BV
