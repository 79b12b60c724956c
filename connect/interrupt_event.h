// INTERRUPT_EVENT: the wake-up signal of a port's waits. Every wait of the hardware thread is a
// poll() on the port's descriptor and this event's descriptor, so that stop_thread can end a
// thread stuck in I/O without killing it. Once signalled, every wait returns at once until the
// event is reset. signal() may be called from any thread; waits and reset() belong to the
// thread that uses the port.
#pragma once

class INTERRUPT_EVENT {
public:
    enum class WAIT { READY, TIMED_OUT, INTERRUPTED, FAILED };

    INTERRUPT_EVENT();
    ~INTERRUPT_EVENT();
    INTERRUPT_EVENT(const INTERRUPT_EVENT &) = delete;
    INTERRUPT_EVENT &operator=(const INTERRUPT_EVENT &) = delete;

    void signal();
    void reset();

    // Waits until fd reports one of events (POLLIN, POLLOUT; hang-up and errors count as
    // ready), the event is signalled, or timeout_ms passes (negative: no limit). fd < 0 waits
    // for the event or the time only. errno holds the cause of FAILED.
    WAIT wait_for(int fd, short events, int timeout_ms) const;
    // The errno value of a wait that did not end READY: EINTR when interrupted, ETIMEDOUT when
    // the time ran out, errno itself when poll failed.
    static int error_code(WAIT wait);
    // A pause that ends early when the event is signalled; false when it did.
    bool sleep_ms(int milliseconds) const;

private:
    int fd_ = -1;
};
