// MODEM_CONTROL: the user's requests on the modem lines of the connected serial port (DTR or
// RTS toggled, a DTR pulse that resets many boards, a break) and the lines' states that the
// connection panel shows.
//
// Threads: any thread may request and read the states (atomics). Only the hardware thread
// calls opened, serve and closed, so every ioctl and every pause of a pulse or a break happens
// there, never on the window's thread; serve runs without the panel lock, and a stop ends its
// pauses early (the port's interrupt).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "connect/comport.h"

enum class MODEM_ACTION { TOGGLE_DTR, TOGGLE_RTS, PULSE_DTR, BREAK };

class MODEM_CONTROL {
public:
    static constexpr int PULSE_MS = 100;
    static constexpr int BREAK_MS = 250;
    static constexpr uint32_t STATUS_INTERVAL_MS = 250;

    // Alt+D, Alt+R, Alt+P and Alt+B (either letter case); nothing for other keys.
    static std::optional<MODEM_ACTION> action_of_key(int key);

    // Requests made while no serial port is open are dropped.
    void request(MODEM_ACTION action);

    // Hardware thread: the port has just opened with these line states.
    void opened(bool dtr, bool rts);
    // Hardware thread: carries out the waiting requests and reads the input lines when due.
    void serve(COMPORT &port);
    // Hardware thread: the port is closed; waiting requests are dropped.
    void closed();

    bool active() const { return active_.load(); }
    bool dtr() const { return dtr_.load(); }
    bool rts() const { return rts_.load(); }
    // The input lines (MODEM_STATUS_BIT), when the port reports them (a pseudo-terminal has none).
    std::optional<int> input_lines() const;

private:
    void carry_out(COMPORT &port, MODEM_ACTION action);
    void read_input_lines(COMPORT &port);

    std::array<std::atomic<int>, 4> pending_{};  // requests waiting, per MODEM_ACTION
    std::atomic<bool> active_{false};
    std::atomic<bool> dtr_{false};
    std::atomic<bool> rts_{false};
    std::atomic<int> input_lines_{-1};  // -1: not reported
    uint32_t last_read_ms_ = 0;         // hardware thread only
    bool read_once_ = false;            // hardware thread only
};
