/*
 * An eventfd counter serves as the wake flag. signal adds one, reset reads the counter back to
 * zero, and wait_for polls it beside a port descriptor, so every wait returns INTERRUPTED while
 * the count is nonzero. Waits never clear it, so the owner has to call reset before waiting again.
 */
#include "connect/interrupt_event.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "util/timeutil.h"

// The descriptor is nonblocking, so reset on an unsignalled event gets EAGAIN instead of blocking.
// If eventfd fails, fd_ stays negative, signal and reset do nothing, and poll ignores that entry.
INTERRUPT_EVENT::INTERRUPT_EVENT() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

INTERRUPT_EVENT::~INTERRUPT_EVENT()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void INTERRUPT_EVENT::signal()
{
    uint64_t one = 1;
    if (fd_ >= 0 && ::write(fd_, &one, sizeof one) < 0) {
        // The counter is already at its limit, which means signalled.
    }
}

void INTERRUPT_EVENT::reset()
{
    uint64_t value = 0;
    if (fd_ >= 0 && ::read(fd_, &value, sizeof value) < 0) {
        // EAGAIN: it was not signalled.
    }
}

INTERRUPT_EVENT::WAIT INTERRUPT_EVENT::wait_for(int fd, short events, int timeout_ms) const
{
    pollfd entries[2] = {{fd_, POLLIN, 0}, {fd, events, 0}};
    int count = fd >= 0 ? 2 : 1;
    uint32_t start = milliseconds_now();
    for (;;) {
        int remaining = timeout_ms;
        if (timeout_ms >= 0) {
            int32_t passed = static_cast<int32_t>(milliseconds_now() - start);
            remaining = passed >= timeout_ms ? 0 : timeout_ms - passed;
        }
        int result = ::poll(entries, static_cast<nfds_t>(count), remaining);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return WAIT::FAILED;
        if (result == 0)
            return WAIT::TIMED_OUT;
        // The event is checked first, so an interrupt wins when both descriptors are ready
        // together.
        if (entries[0].revents != 0)
            return WAIT::INTERRUPTED;
        return WAIT::READY;
    }
}

int INTERRUPT_EVENT::error_code(WAIT wait)
{
    switch (wait) {
    case WAIT::INTERRUPTED:
        return EINTR;
    case WAIT::TIMED_OUT:
        return ETIMEDOUT;
    default:
        // errno is read here, so this must run before anything else can change it after FAILED.
        return errno;
    }
}

bool INTERRUPT_EVENT::sleep_ms(int milliseconds) const
{
    return wait_for(-1, 0, milliseconds) != WAIT::INTERRUPTED;
}
