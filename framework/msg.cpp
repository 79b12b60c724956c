/*
 * Numbers messages, formats a message record as one log line and tests whether a mouse message
 * falls in a pane. describe picks a line layout by message kind, takes the time text from
 * format_time and the mouse names from mouse_name. mouse_in_pane checks the kind, the window's
 * activity and the pane's inclusive bounds before giving pane-relative coordinates.
 */
#include "framework/msg.h"

#include <atomic>
#include <cinttypes>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "window/osw.h"
#include "window/pane.h"

static std::atomic<int64_t> message_counter{0};

int64_t next_message_number()
{
    // The counter is shared by all threads; fetch_add gives each caller a distinct value, the
    // first being 1.
    return message_counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The record's queuing time in the locale's time format; a record that was never queued
// carries time 0, which is shown as what it is (midnight, 1 January 1601).
static void format_time(char *buffer, size_t size, int64_t time_us)
{
    static std::once_flag locale_once;
    // LC_TIME is set from the environment once per process, on the first formatted record, and
    // this affects the whole program.
    std::call_once(locale_once, [] { std::setlocale(LC_TIME, ""); });
    constexpr int64_t unix_to_1601_seconds = 11644473600LL;
    // Times are microseconds since 1601; subtracting the seconds between 1601 and 1970 gives the
    // Unix seconds that localtime_r expects.
    time_t seconds = static_cast<time_t>(time_us / 1'000'000 - unix_to_1601_seconds);
    tm local{};
    buffer[0] = 0;
    // If the conversion fails, the time text stays empty.
    if (localtime_r(&seconds, &local) != nullptr)
        std::strftime(buffer, size, "%X", &local);
}

// '%c' of a key that is not printable ASCII would put control bytes (or a terminator) into the
// log line; such keys are shown as '.', the hexadecimal code beside it stays exact.
static int printable(int32_t key)
{
    return key >= 0x20 && key < 0x7F ? key : '.';
}

static const char *mouse_name(int32_t kind)
{
    switch (kind) {
    // Names are padded to one width so that the coordinates of every mouse line start in the same
    // column.
    case MSG_L_CLICK: return "MSG_L_CLICK  ";
    case MSG_L_RELEASE: return "MSG_L_RELEASE";
    case MSG_M_CLICK: return "MSG_M_CLICK  ";
    case MSG_M_RELEASE: return "MSG_M_RELEASE";
    case MSG_R_CLICK: return "MSG_R_CLICK  ";
    case MSG_R_RELEASE: return "MSG_R_RELEASE";
    // Any other kind falls back to the wheel name; describe calls this only for mouse-button and
    // wheel kinds.
    default: return "MSG_WHEEL    ";
    }
}

char *MSG::describe(char *buffer, size_t size) const
{
    if (buffer == nullptr || size == 0)
        return buffer;
    char time_text[65];
    format_time(time_text, sizeof time_text, time_us);
    switch (kind) {
    case MSG_NONE:
        // %.08 on an integer pads the sequence to at least eight digits, so 42 is shown as
        // 00000042.
        std::snprintf(buffer, size, "%s (%.08" PRId64 "): *** NONE ***\n", time_text, sequence);
        break;
    case MSG_APP_CMD:
    case MSG_SYS_CMD:
        // user goes through an unsigned cast and prints as eight hexadecimal digits, so a negative
        // value shows its two's-complement bits.
        std::snprintf(buffer, size, "%s (%.08" PRId64 "): %s: cmd=%d, user_ptr=%p, user=0x%.08X\n", time_text,
                      sequence, kind == MSG_APP_CMD ? "MSG_APP_CMD" : "MSG_SYS_CMD", cmd, user_ptr,
                      static_cast<unsigned>(user));
        break;
    case MSG_L_CLICK:
    case MSG_L_RELEASE:
    case MSG_M_CLICK:
    case MSG_M_RELEASE:
    case MSG_R_CLICK:
    case MSG_R_RELEASE:
        std::snprintf(buffer, size, "%s (%.08" PRId64 "): %s %4d,%4d: shift=%d, alt=%d, ctrl=%d\n", time_text,
                      sequence, mouse_name(kind), x, y, shift, alt, ctrl);
        break;
    case MSG_WHEEL:
        std::snprintf(buffer, size, "%s (%.08" PRId64 "): %s %4d,%4d: shift=%d, alt=%d, ctrl=%d, user=%d\n",
                      time_text, sequence, mouse_name(kind), x, y, shift, alt, ctrl, user);
        break;
    case MSG_CHAR:
        std::snprintf(buffer, size, "%s (%.08" PRId64 "): MSG_CHAR (0x%.02X, '%c'): shift=%d, alt=%d, ctrl=%d, user=%d\n",
                      time_text, sequence, static_cast<unsigned>(key), printable(key), shift, alt, ctrl, user);
        break;
    case MSG_VK:
        std::snprintf(buffer, size, "%s (%.08" PRId64 "): MSG_VK (0x%.02X, '%c'): shift=%d, alt=%d, ctrl=%d\n",
                      time_text, sequence, static_cast<unsigned>(key), printable(key), shift, alt, ctrl);
        break;
    default:
        std::snprintf(buffer, size, "%s (%.08" PRId64 "): *** INVALID ***\n", time_text, sequence);
        break;
    }
    return buffer;
}

bool MSG::mouse_in_pane(int32_t mouse_kind, const PANE &area, int &pane_x, int &pane_y) const
{
    // A message of another kind, or any message while the window is inactive, misses.
    if (kind != mouse_kind || !OSW::window_active())
        return false;
    // The pane's edges are inclusive, so x equal to x2 still hits.
    if (x < area.x1 || x > area.x2 || y < area.y1 || y > area.y2)
        return false;
    // The outputs are written only on a hit, so on a miss callers keep their previous values.
    pane_x = x - area.x1;
    pane_y = y - area.y1;
    return true;
}
