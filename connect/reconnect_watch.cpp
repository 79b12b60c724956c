/*
 * Schedules reconnection looks on the microsecond clock: begin sets the first look one interval
 * ahead, look_due fires at most once per interval, and retry_later pushes the next look out.
 */
#include "connect/reconnect_watch.h"

void RECONNECT_WATCH::begin(bool ip_mode)
{
    waiting_ = true;
    interval_us_ = ip_mode ? RETRY_INTERVAL_US : LOOK_INTERVAL_US;
    next_look_us_ = clock_.now() + interval_us_;
}

bool RECONNECT_WATCH::look_due()
{
    int64_t now = clock_.now();
    if (!waiting_ || now < next_look_us_)
        return false;
    next_look_us_ = now + interval_us_;
    return true;
}

void RECONNECT_WATCH::retry_later()
{
    next_look_us_ = clock_.now() + RETRY_INTERVAL_US;
}
