// The CORE's window procedure: input becomes framework messages, window events drive frames,
// everything else is offered to the instruments. Also focus, cursor and mouse sampling.
#include "framework/control.h"
#include "framework/core.h"

namespace BV {

// Static entry point the platform calls for every message; while global_core is null, messages go
// straight to the platform's default handling, otherwise to the instance.
intptr_t CORE::window_handler(OSW::WINDOW_HANDLE window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (global_core == nullptr)
        return OSW::default_handler(window, message, wparam, lparam);
    return global_core->window_procedure(window, message, wparam, lparam);
}

// Only upper-case letters and digits count, because key-down codes for letters are upper-case
// codes; this decides which Ctrl and Alt combinations become characters.
static bool letter_or_digit(uintptr_t key)
{
    return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
}

// The navigation and function keys that reach controls as MSG_VK.
static bool navigation_key(uintptr_t key)
{
    switch (key) {
    case OSW::VK_PRIOR:
    case OSW::VK_NEXT:
    case OSW::VK_END:
    case OSW::VK_HOME:
    case OSW::VK_LEFT:
    case OSW::VK_UP:
    case OSW::VK_RIGHT:
    case OSW::VK_DOWN:
    case OSW::VK_INSERT:
    case OSW::VK_DELETE:
    case OSW::VK_ADD:
    case OSW::VK_SUBTRACT:
    case OSW::VK_SCROLL:
    case OSW::VK_OEM_PLUS:
    case OSW::VK_OEM_MINUS:
        return true;
    default:
        // F1 through F12 are matched as one contiguous range of key codes.
        return key >= OSW::VK_F1 && key <= OSW::VK_F12;
    }
}

// Control combinations arrive as key-down messages and are not repeated by the character
// message; Alt combinations arrive as system key-down messages. The modifiers are those of
// the input event itself: by the time the queue is pumped the user may already have let go
// of Ctrl or pressed it for the next key.
void CORE::translate_input(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // While the core is busy or the window is inactive, nothing is queued; the message itself
    // still goes on through handle_window_message.
    if (busy() || !OSW::window_active())
        return;
    bool alt = message_key_state_(OSW::VK_MENU);
    bool ctrl = message_key_state_(OSW::VK_CONTROL);
    bool shift = message_key_state_(OSW::VK_SHIFT);
    int32_t key = static_cast<int32_t>(wparam);
    switch (message) {
    case OSW::WM_KEYDOWN:
        // Ctrl with a letter or digit is queued as a character with ctrl set, e.g. Ctrl+C becomes
        // 'C' with ctrl true; other key-downs are queued only when they are navigation or function
        // keys.
        if (letter_or_digit(wparam) && ctrl)
            queue_.push_char(key, alt, true, shift);
        else if (navigation_key(wparam))
            queue_.push_vk(key, alt, ctrl, shift);
        break;
    case OSW::WM_CHAR:
        // Characters typed with Ctrl held are dropped, so a combination already queued from its
        // key-down is not queued twice.
        if (!ctrl)
            queue_.push_char(key, alt, false, shift);
        break;
    case OSW::WM_SYSKEYDOWN:
        // Only Alt with a letter or digit is queued; other system keys queue nothing.
        if (letter_or_digit(wparam) && alt)
            queue_.push_char(key, true, ctrl, shift);
        break;
    case OSW::WM_LBUTTONDOWN:
    case OSW::WM_LBUTTONUP:
    case OSW::WM_RBUTTONDOWN:
    case OSW::WM_RBUTTONUP:
    case OSW::WM_MBUTTONDOWN:
    case OSW::WM_MBUTTONUP:
        // Button messages carry the position as the low and high halves of lparam, read as signed
        // so points left of or above the window stay negative; the wheel delta is 0.
        queue_.push_mouse(message, OSW::signed_low(static_cast<uintptr_t>(lparam)),
                          OSW::signed_high(static_cast<uintptr_t>(lparam)), alt, ctrl, shift, 0);
        break;
    case OSW::WM_MOUSEWHEEL: {
        // Wheel positions are turned into client coordinates by subtracting the client area's
        // top-left corner, matching the button messages; the signed high half of wparam is the
        // wheel delta.
        OSW::AREA client = OSW::client_area();
        queue_.push_mouse(message, OSW::signed_low(static_cast<uintptr_t>(lparam)) - client.left,
                          OSW::signed_high(static_cast<uintptr_t>(lparam)) - client.top, alt, ctrl, shift,
                          OSW::signed_high(wparam));
        break;
    }
    default:
        break;
    }
}

void CORE::on_size(uintptr_t kind)
{
    // Maximise-show and maximise-hide notices and any size change while minimised are ignored.
    if (kind == OSW::SIZE_MAXSHOW || kind == OSW::SIZE_MAXHIDE || OSW::minimised())
        return;
    // Every other kind clears maximised_, so restoring counts as not maximised.
    maximised_ = kind == OSW::SIZE_MAXIMIZED;
    processing_cycle();
    int width = 0;
    int height = 0;
    OSW::client_size(width, height);
    // Layout and a full redraw happen only when the client size differs from the stored one, so
    // repeated notices of the same size cost just the cycle.
    if (width != client_width_ || height != client_height_) {
        resize();
        redraw_all();
    }
}

intptr_t CORE::window_procedure(OSW::WINDOW_HANDLE window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // message_nesting_ counts re-entry: a message handled while another is in progress makes it 2,
    // and it returns to its earlier value afterwards.
    ++message_nesting_;
    intptr_t result = handle_window_message(window, message, wparam, lparam);
    --message_nesting_;
    return result;
}

intptr_t CORE::handle_window_message(OSW::WINDOW_HANDLE window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // Every message is offered to translate_input first; it only queues input, so the message
    // continues through the switch and the instruments regardless.
    translate_input(message, wparam, lparam);
    switch (message) {
    case OSW::WM_SIZE:
        on_size(wparam);
        return 0;
    case OSW::WM_ACTIVATE:
    case OSW::WM_ACTIVATEAPP:
        // Both activation messages pass whether the window is becoming active (non-zero wparam)
        // and ask for one more redraw.
        activate_all(wparam != 0);
        ++redraw_requests_;
        return 0;
    case OSW::WM_PAINT:
        paint();
        return 0;
    case OSW::WM_CLOSE:
        request_close(false);
        return 0;
    case OSW::WM_TIMER:
        // Only the frame timer drives frame_timer, but every timer message is consumed here and
        // never reaches the instruments.
        if (wparam == FRAME_TIMER_ID)
            frame_timer();
        return 0;
    case OSW::WM_COMMAND:
        // The quit command closes directly only when no instrument is registered; otherwise it
        // falls through so an instrument can handle it.
        if (wparam == QUIT_COMMAND && head_ == nullptr) {
            request_close(false);
            return 1;
        }
        break;
    default:
        break;
    }
    // Remaining messages walk the instrument list from head_; the first instrument returning
    // non-zero ends the walk with result 0, otherwise the platform default handler runs.
    for (INSTRUMENT *instrument = head_; instrument != nullptr; instrument = instrument->next_)
        if (instrument->window_message(window, message, wparam, lparam) != 0)
            return 0;
    return OSW::default_handler(window, message, wparam, lparam);
}

CONTROL *CORE::exchange_focus(CONTROL *control)
{
    // Swaps focus_ without notifying anyone; set_focus adds the notification.
    CONTROL *previous = focus_;
    focus_ = control;
    return previous;
}

void CORE::set_focus(CONTROL *control)
{
    CONTROL *old_focus = exchange_focus(control);
    // Every instrument is told of the change with a system command message, even when the new
    // control equals the old one.
    MSG msg(MSG_SYS_CMD);
    for (INSTRUMENT *instrument = head_; instrument != nullptr; instrument = instrument->next_)
        instrument->focus_changed(msg, old_focus, control);
}

OSW::CURSOR CORE::set_cursor(OSW::CURSOR new_cursor)
{
    // Asking for the cursor already in use calls nothing and returns that same cursor rather than
    // a previous one.
    if (new_cursor == cursor_)
        return new_cursor;
    OSW::CURSOR previous = cursor_;
    cursor_ = new_cursor;
    OSW::set_cursor(new_cursor);
    return previous;
}

void CORE::update_mouse()
{
    // The last sample's buttons are kept so callers can spot presses and releases between two
    // samples.
    mouse_.previous_left = mouse_.left;
    mouse_.previous_middle = mouse_.middle;
    mouse_.previous_right = mouse_.right;
    // An inactive window reports every button up.
    bool active = OSW::window_active();
    mouse_.left = active && key_down(OSW::VK_LBUTTON);
    mouse_.middle = active && key_down(OSW::VK_MBUTTON);
    mouse_.right = active && key_down(OSW::VK_RBUTTON);
    int x = 0;
    int y = 0;
    OSW::cursor_position(x, y);
    OSW::AREA client = OSW::client_area();
    mouse_.x = x - client.left;
    mouse_.y = y - client.top;
}

// Inclusive on all four edges, so a pane with x1 equal to x2 is one pixel wide.
static bool inside(const PANE &pane, int x, int y)
{
    return x >= pane.x1 && x <= pane.x2 && y >= pane.y1 && y <= pane.y2;
}

bool CORE::mouse_in(const PANE *pane, int &x, int &y) const
{
    // No pane, a pane without a window, or an inactive window means the mouse is never inside.
    if (pane == nullptr || !OSW::window_active() || pane->window == nullptr)
        return false;
    // Up to two levels of clip panes are checked; the point must lie inside each of them as well
    // as inside the pane.
    if (pane->clip != nullptr) {
        if (!inside(*pane->clip, mouse_.x, mouse_.y))
            return false;
        if (pane->clip->clip != nullptr && !inside(*pane->clip->clip, mouse_.x, mouse_.y))
            return false;
    }
    if (!inside(*pane, mouse_.x, mouse_.y))
        return false;
    // On success x and y become pane-relative, e.g. mouse (130, 45) in a pane at x1 100, y1 40
    // gives (30, 5); on failure they are left unchanged.
    x = mouse_.x - pane->x1;
    y = mouse_.y - pane->y1;
    return true;
}

}  // namespace BV
