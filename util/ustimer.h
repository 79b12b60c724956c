// USTIMER: the program's monotonic clock in microseconds since the timer was made. Any thread
// may call now(); the lock makes the read-and-advance step atomic, and the clock never runs
// backwards.
#pragma once

#include <cstdint>
#include <mutex>

class USTIMER {
public:
    USTIMER();
    virtual void lock() { mutex_.lock(); }
    virtual void unlock() { mutex_.unlock(); }
    virtual ~USTIMER() = default;
    virtual int64_t now();
    virtual double seconds() { return static_cast<double>(now()) * 1e-6; }

    // Converts elapsed ticks to microseconds without overflow anywhere in the 64-bit range.
    static int64_t ticks_to_us(int64_t ticks, int64_t frequency);

protected:
    // The raw counter; false when it cannot be read. Tests override it to step time
    // (the origin is always taken from the real clock at construction).
    virtual bool read_counter(int64_t &counter);

private:
    std::recursive_mutex mutex_;
    int64_t frequency_ = 10'000'000;
    int64_t last_count_ = 0;
    int64_t elapsed_ticks_ = 0;
};
