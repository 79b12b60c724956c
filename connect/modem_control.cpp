/*
 * Turns keys into modem-line actions, counts requests per action while a port is open, and carries
 * them out on the hardware thread. opened clears the counts and records the line states before it
 * marks the control active. serve takes each count with exchange, so a request that arrives during
 * the work waits for the next call. It then reads the input lines at most once per
 * STATUS_INTERVAL_MS. closed drops both the active state and the waiting counts.
 */
#include "connect/modem_control.h"

#include <cctype>

#include "util/timeutil.h"

std::optional<MODEM_ACTION> MODEM_CONTROL::action_of_key(int key)
{
    // Lower and upper case give the same action, so 'd' and 'D' both toggle DTR; every other key
    // gives no action.
    switch (std::toupper(key)) {
    case 'D':
        return MODEM_ACTION::TOGGLE_DTR;
    case 'R':
        return MODEM_ACTION::TOGGLE_RTS;
    case 'P':
        return MODEM_ACTION::PULSE_DTR;
    case 'B':
        return MODEM_ACTION::BREAK;
    default:
        return std::nullopt;
    }
}

void MODEM_CONTROL::request(MODEM_ACTION action)
{
    // While no port is open the request is dropped, not queued. Two quick presses of D leave 2 in
    // the TOGGLE_DTR slot.
    if (active_.load())
        ++pending_[static_cast<size_t>(action)];
}

void MODEM_CONTROL::opened(bool dtr, bool rts)
{
    // The counts are zeroed before active_ is set, so only requests made after this point are
    // served.
    for (std::atomic<int> &count : pending_)
        count = 0;
    dtr_ = dtr;
    rts_ = rts;
    // With -1 the panel shows no input lines until the first read, and a false read_once_ makes
    // the first serve read at once.
    input_lines_ = -1;
    read_once_ = false;
    active_ = true;
}

void MODEM_CONTROL::closed()
{
    // active_ goes false first so that new requests are dropped before the counts are zeroed.
    active_ = false;
    input_lines_ = -1;
    for (std::atomic<int> &count : pending_)
        count = 0;
}

std::optional<int> MODEM_CONTROL::input_lines() const
{
    int lines = input_lines_.load();
    return lines >= 0 ? std::optional<int>(lines) : std::nullopt;
}

void MODEM_CONTROL::serve(COMPORT &port)
{
    if (!active_.load() || !port.is_open())
        return;
    for (size_t i = 0; i < pending_.size(); ++i) {
        // Each request once, in the order asked per kind; two quick toggles end where they began.
        for (int count = pending_[i].exchange(0); count > 0 && port.is_open(); --count)
            carry_out(port, static_cast<MODEM_ACTION>(i));
    }
    uint32_t now = milliseconds_now();
    // Unsigned subtraction stays right when the millisecond clock wraps. With last 4294967200 and
    // now 100, the difference is 196, which is not yet due.
    if (!read_once_ || now - last_read_ms_ >= STATUS_INTERVAL_MS) {
        read_once_ = true;
        last_read_ms_ = now;
        read_input_lines(port);
    }
}

// A line that a pseudo-terminal cannot set is still shown as asked: the request was made.
void MODEM_CONTROL::carry_out(COMPORT &port, MODEM_ACTION action)
{
    switch (action) {
    case MODEM_ACTION::TOGGLE_DTR:
        dtr_ = !dtr_.load();
        port.set_modem_line(MODEM_LINE::DTR, dtr_.load());
        break;
    case MODEM_ACTION::TOGGLE_RTS:
        rts_ = !rts_.load();
        port.set_modem_line(MODEM_LINE::RTS, rts_.load());
        break;
    // A pulse always leaves DTR low, whatever state DTR had before it.
    case MODEM_ACTION::PULSE_DTR:
        dtr_ = true;
        port.set_modem_line(MODEM_LINE::DTR, true);
        port.pause_ms(PULSE_MS);
        dtr_ = false;
        port.set_modem_line(MODEM_LINE::DTR, false);
        break;
    // A break leaves the recorded DTR and RTS states as they were.
    case MODEM_ACTION::BREAK:
        port.set_modem_line(MODEM_LINE::BREAK, true);
        port.pause_ms(BREAK_MS);
        port.set_modem_line(MODEM_LINE::BREAK, false);
        break;
    }
}

void MODEM_CONTROL::read_input_lines(COMPORT &port)
{
    int bits = 0;
    // A failed status read stores -1, so input_lines() returns nothing rather than stale bits.
    input_lines_ = port.modem_status(bits) == 0 ? bits : -1;
}
