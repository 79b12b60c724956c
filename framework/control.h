// BV::CONTROL: the base of everything that draws into a pane and reacts to messages. Controls
// form trees. A control is drawn anew every frame by its owner and, while drawing, records the
// panes it occupied (copies of the pane it drew into); hit testing, focus and mouse routing use
// those records until the next frame. An empty hit pane (no surface) means the control is not
// present this frame.
//
// A derived class overrides the hooks from on_idle on and keeps the operations before them.
// Main thread only, except `queue`, which has its own lock.
#pragma once

#include <cstdint>

#include "framework/msg.h"
#include "framework/msg_queue.h"
#include "util/src.h"
#include "window/osw.h"
#include "window/pane.h"

namespace BV {

class CONTROL : public virtual SRC {
public:
    static constexpr int NAME_LENGTH = 127;
    static constexpr int64_t NO_AREA = 2147483647;

    // The name (at most 127 characters) is also the control's message-source name. Classes
    // that derive from CONTROL virtually (instruments) construct it from the most derived class.
    explicit CONTROL(const char *name = "");
    // Leaves the parent; children are not destroyed.
    ~CONTROL() override;
    CONTROL(const CONTROL &) = delete;
    CONTROL &operator=(const CONTROL &) = delete;

    // --- operations (kept by derived classes) ---
    virtual void remove_child(CONTROL *child);
    // Returns the previous last child. A child that already has a parent is a fatal assertion.
    virtual CONTROL *add_child(CONTROL *child);
    virtual void focus_changed(MSG &msg, CONTROL *old_focus, CONTROL *new_focus);
    // The control of this tree with the smallest hit pane containing the message's point.
    virtual CONTROL *hit_test(const MSG &msg);
    virtual CONTROL *hit_test_below(const MSG &msg, int64_t &best_area);
    virtual void detach_panes();
    virtual void flush_queue();
    virtual const char *text();
    // The dispatch loop over the CORE's queue (one per processing cycle).
    virtual void dispatch();
    // Offers a message to the children, then to this control's hooks; true when taken.
    virtual bool handle(MSG &msg);
    virtual intptr_t window_message(OSW::WINDOW_HANDLE window, uint32_t message, uintptr_t wparam, intptr_t lparam);
    virtual void idle();
    virtual bool open();
    virtual void close();
    virtual void activate(bool active);
    virtual bool may_close(bool flag);

    // --- hooks ---
    virtual void on_idle() {}
    virtual void on_focus_changed(MSG &, CONTROL *, CONTROL *) {}
    virtual bool on_open() { return true; }
    virtual void on_close() {}
    virtual void on_activate(bool) {}
    virtual bool on_may_close(bool) { return true; }
    virtual bool on_unhandled(MSG &, int, int) { return false; }
    virtual intptr_t on_window_message(OSW::WINDOW_HANDLE, uint32_t, uintptr_t, intptr_t) { return 0; }
    virtual bool on_char(MSG &) { return false; }
    virtual bool on_vk(MSG &) { return false; }
    virtual bool on_l_click(MSG &) { return false; }
    virtual bool on_m_click(MSG &) { return false; }
    virtual bool on_r_click(MSG &) { return false; }
    virtual bool on_l_release(MSG &) { return false; }
    virtual bool on_m_release(MSG &) { return false; }
    virtual bool on_r_release(MSG &) { return false; }
    virtual bool on_wheel(MSG &) { return false; }
    virtual bool on_l_click_at(MSG &, int, int) { return false; }
    virtual bool on_m_click_at(MSG &, int, int) { return false; }
    virtual bool on_r_click_at(MSG &, int, int) { return false; }
    virtual bool on_l_release_at(MSG &, int, int) { return false; }
    virtual bool on_m_release_at(MSG &, int, int) { return false; }
    virtual bool on_r_release_at(MSG &, int, int) { return false; }
    virtual bool on_wheel_at(MSG &, int, int) { return false; }

    // --- the tree ---
    CONTROL *parent() const { return parent_; }
    CONTROL *first_child() const { return first_child_; }
    CONTROL *last_child() const { return last_child_; }
    CONTROL *next_sibling() const { return next_sibling_; }
    CONTROL *previous_sibling() const { return previous_sibling_; }
    int32_t child_count() const { return child_count_; }
    bool is_open() const { return open_ != 0; }
    // Whether this control holds the keyboard focus of the CORE.
    bool has_focus() const;

    // Notifications for the owner; emptied at the end of every frame.
    MSG_QUEUE queue;
    // The area and values a derived control is laid out with.
    PANE placement{};
    int32_t placement_value_1 = 0;
    int32_t placement_value_2 = 0;
    // Keeps a copy of the pane (never its window) and the two values for a later redraw.
    void remember_placement(const PANE *pane, int32_t value_1, int32_t value_2);
    // Mouse messages inside it also reach the _at hooks with pane-relative coordinates.
    PANE input{};
    // Where the control can be hit and take the focus.
    PANE hit{};
    // While the control has the focus, a click inside it that hits no control keeps the focus.
    PANE focus_area{};

private:
    bool route_at(MSG &msg);

    CONTROL *next_sibling_ = nullptr;
    CONTROL *previous_sibling_ = nullptr;
    CONTROL *parent_ = nullptr;
    CONTROL *first_child_ = nullptr;
    CONTROL *last_child_ = nullptr;
    int32_t child_count_ = 0;
    uint8_t open_ = 0;
};

// Whether a point in surface coordinates lies inside the pane (inclusive) and inside its clip
// pane when it has one. A pane without surface contains nothing.
bool pane_contains(const PANE &pane, int x, int y);

}  // namespace BV
