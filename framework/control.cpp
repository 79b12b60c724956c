/*
 * Implements the control tree, in which each control keeps a doubly linked list of children with
 * first and last pointers and a parent link, all kept consistent by add_child and remove_child.
 * Recursive walks such as focus notices, hit testing, idle, pane detaching, queue flushing and
 * message handling visit the children before the control itself. dispatch drains the core's queue
 * once. On a left click it moves the focus to the control that hit_test finds, then offers each
 * message to handle. handle tries the children in order, then the kind hook, then the position
 * hook with pane-relative coordinates, and finally on_unhandled.
 */
#include "framework/control.h"

#include <cstdio>

#include "framework/core.h"
#include "util/fatal.h"

namespace BV {

bool pane_contains(const PANE &pane, int x, int y)
{
    // A pane without a window contains nothing, which is how detach_panes and empty records take a
    // control out of hit testing and routing.
    if (pane.window == nullptr)
        return false;
    // Both checks are inclusive: a point on the x2 edge of the clip or of the pane still counts.
    if (pane.clip != nullptr && (x < pane.clip->x1 || x > pane.clip->x2 || y < pane.clip->y1 || y > pane.clip->y2))
        return false;
    return x >= pane.x1 && x <= pane.x2 && y >= pane.y1 && y <= pane.y2;
}

CONTROL::CONTROL(const char *name)
{
    // A name longer than NAME_LENGTH is cut to its first 127 characters; a null name becomes
    // empty.
    char cut[NAME_LENGTH + 1];
    std::snprintf(cut, sizeof cut, "%s", name ? name : "");
    set_name(cut);
}

// Children outlive their parent here (their owners destroy them); they are only unlinked so
// that none keeps a pointer to a destroyed parent.
CONTROL::~CONTROL()
{
    if (parent_ != nullptr)
        parent_->remove_child(this);
    while (first_child_ != nullptr)
        remove_child(first_child_);
    // A destroyed control must not remain the core's focus, so the focus passes to nobody.
    if (global_core != nullptr && global_core->focus() == this)
        global_core->exchange_focus(nullptr);
}

void CONTROL::remove_child(CONTROL *child)
{
    // Ignores null and controls with another parent, so removing the same child twice does
    // nothing.
    if (child == nullptr || child->parent_ != this)
        return;
    if (child->previous_sibling_ != nullptr)
        child->previous_sibling_->next_sibling_ = child->next_sibling_;
    else
        first_child_ = child->next_sibling_;
    if (child->next_sibling_ != nullptr)
        child->next_sibling_->previous_sibling_ = child->previous_sibling_;
    else
        last_child_ = child->previous_sibling_;
    // The child leaves with no links and no parent, which is what add_child asserts before
    // accepting it again.
    child->next_sibling_ = child->previous_sibling_ = nullptr;
    --child_count_;
    child->parent_ = nullptr;
}

CONTROL *CONTROL::add_child(CONTROL *child)
{
    KORVEX_ASSERT_TEXT(child != nullptr && child->parent_ == nullptr, "child->parent == NULL");
    // Appends at the end, so siblings keep the order they were added in; the return value is null
    // for the first child.
    CONTROL *previous_last = last_child_;
    child->previous_sibling_ = last_child_;
    child->next_sibling_ = nullptr;
    if (last_child_ != nullptr)
        last_child_->next_sibling_ = child;
    else
        first_child_ = child;
    last_child_ = child;
    ++child_count_;
    child->parent_ = this;
    return previous_last;
}

void CONTROL::focus_changed(MSG &msg, CONTROL *old_focus, CONTROL *new_focus)
{
    // Children are told of the focus change before the control itself.
    for (CONTROL *child = first_child_; child != nullptr; child = child->next_sibling_)
        child->focus_changed(msg, old_focus, new_focus);
    on_focus_changed(msg, old_focus, new_focus);
}

CONTROL *CONTROL::hit_test(const MSG &msg)
{
    // Because the search starts at NO_AREA, a hit pane with an area of 2147483647 or more can
    // never win.
    int64_t best_area = NO_AREA;
    return hit_test_below(msg, best_area);
}

// The smallest hit pane containing the point wins; on equal areas the control found first
// (a child before its parent, an earlier sibling before a later one).
CONTROL *CONTROL::hit_test_below(const MSG &msg, int64_t &best_area)
{
    CONTROL *found = nullptr;
    // A child's call returns non-null only after lowering best_area, so a later result always
    // replaces found. With a 100 by 100 parent and a 20 by 10 child under the point, the child
    // sets 200 first, 10000 is not smaller, and the child wins.
    for (CONTROL *child = first_child_; child != nullptr; child = child->next_sibling_)
        if (CONTROL *hit_control = child->hit_test_below(msg, best_area))
            found = hit_control;
    if (pane_contains(hit, msg.x, msg.y)) {
        int64_t area = static_cast<int64_t>(hit.width) * hit.height;
        if (area < best_area) {
            best_area = area;
            return this;
        }
    }
    return found;
}

void CONTROL::detach_panes()
{
    for (CONTROL *child = first_child_; child != nullptr; child = child->next_sibling_)
        child->detach_panes();
    // With no window the records contain no point, so the control is neither hit nor routed to
    // until it is drawn again.
    input.window = nullptr;
    hit.window = nullptr;
    focus_area.window = nullptr;
}

void CONTROL::flush_queue()
{
    for (CONTROL *child = first_child_; child != nullptr; child = child->next_sibling_)
        child->flush_queue();
    queue.clear();
}

const char *CONTROL::text()
{
    return "";
}

void CONTROL::dispatch()
{
    CORE *core = global_core;
    if (core == nullptr)
        return;
    MSG msg;  // its serial marks the start of this loop
    // Read once per loop. While the window is inactive, input messages are dropped rather than put
    // back.
    bool active = OSW::window_active();
    while (core->queue().pop(msg)) {
        if (msg.is_input() && !active)
            continue;
        if (msg.kind == MSG_L_CLICK) {
            CONTROL *found = hit_test(msg);
            CONTROL *focus = core->focus();
            // A click that hits no control but lands inside the focused control's focus_area keeps
            // the focus; clicking the focused control itself changes nothing.
            bool keep = found == nullptr && focus != nullptr && pane_contains(focus->focus_area, msg.x, msg.y);
            if (!keep && found != focus) {
                // The core's focus switches before the tree is told, so on_focus_changed hooks
                // already see the new owner through has_focus.
                core->exchange_focus(found);
                focus_changed(msg, focus, found);
            }
        }
        // Put back with this loop's serial: a later consumer takes it, this loop does not.
        if (!handle(msg))
            core->queue().push(msg);
    }
}

static bool route_kind(CONTROL &control, MSG &msg)
{
    switch (msg.kind) {
    case MSG_CHAR: return control.on_char(msg);
    case MSG_VK: return control.on_vk(msg);
    case MSG_L_CLICK: return control.on_l_click(msg);
    case MSG_M_CLICK: return control.on_m_click(msg);
    case MSG_R_CLICK: return control.on_r_click(msg);
    case MSG_L_RELEASE: return control.on_l_release(msg);
    case MSG_M_RELEASE: return control.on_m_release(msg);
    case MSG_R_RELEASE: return control.on_r_release(msg);
    case MSG_WHEEL: return control.on_wheel(msg);
    // Any other kind reaches no kind hook.
    default: return false;
    }
}

bool CONTROL::route_at(MSG &msg)
{
    if (!msg.is_mouse() || !pane_contains(input, msg.x, msg.y))
        return false;
    // Coordinates become relative to the input pane: with x1 100 and y1 40, a click at 130, 55
    // arrives as 30, 15.
    int x = msg.x - input.x1;
    int y = msg.y - input.y1;
    switch (msg.kind) {
    case MSG_L_CLICK: return on_l_click_at(msg, x, y);
    case MSG_M_CLICK: return on_m_click_at(msg, x, y);
    case MSG_R_CLICK: return on_r_click_at(msg, x, y);
    case MSG_L_RELEASE: return on_l_release_at(msg, x, y);
    case MSG_M_RELEASE: return on_m_release_at(msg, x, y);
    case MSG_R_RELEASE: return on_r_release_at(msg, x, y);
    // Any mouse kind not listed above, not only wheel messages, lands in on_wheel_at.
    default: return on_wheel_at(msg, x, y);
    }
}

bool CONTROL::handle(MSG &msg)
{
    // The first child that takes the message ends the search, so earlier siblings have priority
    // and later ones never see it.
    for (CONTROL *child = first_child_; child != nullptr; child = child->next_sibling_)
        if (child->handle(msg))
            return true;
    // Kind hooks come before position hooks, and on_unhandled receives 0, 0 rather than
    // coordinates.
    if (route_kind(*this, msg) || route_at(msg))
        return true;
    return on_unhandled(msg, 0, 0);
}

intptr_t CONTROL::window_message(OSW::WINDOW_HANDLE window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return on_window_message(window, message, wparam, lparam);
}

void CONTROL::idle()
{
    for (CONTROL *child = first_child_; child != nullptr; child = child->next_sibling_)
        child->idle();
    on_idle();
}

bool CONTROL::open()
{
    // The flag holds on_open's result, so a failed open leaves the control closed.
    open_ = on_open();
    return open_ != 0;
}

void CONTROL::close()
{
    // on_close runs while is_open is still true.
    on_close();
    open_ = 0;
}

void CONTROL::activate(bool active)
{
    on_activate(active);
}

bool CONTROL::may_close(bool flag)
{
    return on_may_close(flag);
}

bool CONTROL::has_focus() const
{
    return global_core != nullptr && global_core->focus() == this;
}

void CONTROL::remember_placement(const PANE *pane, int32_t value_1, int32_t value_2)
{
    // A null pane leaves an empty record whose window is null, so it contains no point.
    placement = pane != nullptr ? *pane : PANE{};
    placement.owns_window = 0;
    placement_value_1 = value_1;
    placement_value_2 = value_2;
}

}  // namespace BV
