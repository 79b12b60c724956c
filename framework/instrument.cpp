/*
 * Runs the instrument's frame and layout passes around the application's on_draw and on_layout
 * hooks, using the global core when there is one. frame draws and flushes the queue even without a
 * core, then, with focus tracing on, outlines the focus owner's hit pane. layout needs a core: it
 * clears the focus before the panes are forgotten and sizes the instrument pane before on_layout
 * places controls.
 */
#include "framework/instrument.h"

#include <cstdio>

#include "framework/core.h"
#include "window/draw.h"

namespace BV {

static constexpr uint32_t FOCUS_TRACE_COLOUR = 0xFFFF64FF;

void INSTRUMENT::frame()
{
    detach_panes();  // every control is absent until drawn again
    on_draw();
    flush_queue();   // notifications nobody consumed during this frame are dropped
    CORE *core = global_core;
    if (core == nullptr)
        return;
    if ((core->flags() & CORE::FLAG_TRACE_FOCUS) != 0) {
        CONTROL *focus = core->focus();
        if (focus != nullptr && focus->hit.window != nullptr) {
            // The owner's name is printed only when the focus has moved to another control; the
            // outline is drawn in every traced frame.
            if (focus != traced_focus_)
                std::printf("Focus owner: %s\n", focus->name());
            outline_colour(&focus->hit, FOCUS_TRACE_COLOUR);
            traced_focus_ = focus;
        }
    }
    core->denormal_guard();
}

void INSTRUMENT::layout()
{
    CORE *core = global_core;
    if (core == nullptr)
        return;
    core->set_focus(nullptr);
    detach_panes();
    PANE *main = core->main_pane();
    if (main != nullptr)
        derive_pane(&instrument_pane, main, 0, 0, main->width - 1, main->height - core->status_line_height() - 1);
    on_layout();
}

}  // namespace BV
