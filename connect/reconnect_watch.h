// RECONNECT_WATCH: the automatic reconnection's state ("reconnect" option or setting). The
// port of the connection is noted when the connection is made, because a USB adapter that is
// gone can no longer be asked who it was. When the port is lost the connection panel waits
// for it: it looks once a second whether the port is back (a TCP peer is tried every 2 s) and
// tries again 2 s after an attempt that failed.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "connect/port_identity.h"
#include "util/ustimer.h"

class RECONNECT_WATCH {
public:
    static constexpr int64_t LOOK_INTERVAL_US = 1'000'000;
    static constexpr int64_t RETRY_INTERVAL_US = 2'000'000;

    void note_connected(PORT_IDENTITY identity) { port_ = std::move(identity); }
    // The port noted last: while waiting, the one waited for.
    const PORT_IDENTITY &port() const { return port_; }

    // Starts waiting for the noted port; the first look comes one interval later, since a port
    // that was just lost is not back yet.
    void begin(bool ip_mode);
    void end() { waiting_ = false; }
    bool waiting() const { return waiting_; }
    // True once per interval while waiting.
    bool look_due();
    // After a failed attempt: the next look only after RETRY_INTERVAL_US.
    void retry_later();

private:
    PORT_IDENTITY port_;
    bool waiting_ = false;
    int64_t interval_us_ = LOOK_INTERVAL_US;
    int64_t next_look_us_ = 0;
    USTIMER clock_;
};
