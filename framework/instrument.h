// BV::INSTRUMENT: the base of an application's top-level object. The CORE keeps attached
// instruments in a list, lays them out after size changes and asks them for a frame on its
// timer. An application class that combines INSTRUMENT with other bases still has one control
// part and one message source, so it constructs CONTROL itself:
//
//     class APP : public BV::INSTRUMENT {
//         APP() : CONTROL("App") {}
//     };
//
// The instrument's own idle hooks are named instrument_idle/on_instrument_idle so that they
// stay apart from the control part's idle/on_idle (the CORE calls both every cycle).
// Main thread only.
#pragma once

#include <cstdint>

#include "framework/control.h"

namespace BV {

class CORE;

class INSTRUMENT : public virtual SRC, public virtual CONTROL {
public:
    INSTRUMENT() = default;

    // Per frame: forget every pane, let the application draw, drop notifications nobody
    // consumed, trace the focus when asked, check the denormal mode.
    virtual void frame();
    // After a size change: clear the focus, forget the panes, set the instrument pane, then
    // let the application place its controls.
    virtual void layout();
    virtual void instrument_idle() { on_instrument_idle(); }
    virtual void on_layout() {}
    virtual void on_draw() {}
    // The application consumes the messages left in the CORE's queue here.
    virtual void on_instrument_idle() {}

    bool attached() const { return attached_ != 0; }
    INSTRUMENT *next_instrument() const { return next_; }
    INSTRUMENT *previous_instrument() const { return previous_; }

    // The main pane without the status line (set by layout).
    PANE instrument_pane{};
    // USTIMER time in microseconds at which the next frame is due.
    int64_t next_due = 0;

private:
    friend class CORE;

    uint8_t attached_ = 0;
    INSTRUMENT *next_ = nullptr;
    INSTRUMENT *previous_ = nullptr;
    CONTROL *traced_focus_ = nullptr;  // the focus seen by the previous frame's trace
};

}  // namespace BV
