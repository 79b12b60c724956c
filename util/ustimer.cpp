/*
 * Implements USTIMER on CLOCK_MONOTONIC counted in nanoseconds. now() adds each positive step of
 * the counter to a running tick total and converts that total to microseconds.
 */
#include "util/ustimer.h"

#include <ctime>

// CLOCK_MONOTONIC in nanoseconds stands in for the performance counter.
static constexpr int64_t COUNTER_FREQUENCY = 1'000'000'000;

USTIMER::USTIMER()
{
    frequency_ = COUNTER_FREQUENCY;
    // The qualified call takes the starting count from the real clock even when a derived class
    // overrides read_counter.
    USTIMER::read_counter(last_count_);
}

bool USTIMER::read_counter(int64_t &counter)
{
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    counter = static_cast<int64_t>(now.tv_sec) * COUNTER_FREQUENCY + now.tv_nsec;
    return true;
}

int64_t USTIMER::ticks_to_us(int64_t ticks, int64_t frequency)
{
    // Split the product so that ticks * 1e6 never leaves the 64-bit range.
    int64_t whole = ticks / frequency;
    int64_t rest = ticks % frequency;
    // Example: 2500000000 ticks at 1e9 give 2 × 1000000 + 500000000 × 1000000 / 1e9 = 2500000 µs.
    return whole * 1'000'000 + static_cast<int64_t>((static_cast<__int128>(rest) * 1'000'000) / frequency);
}

int64_t USTIMER::now()
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    int64_t counter = last_count_;
    // A failed read leaves counter at last_count_, so the step is zero.
    if (!read_counter(counter))
        counter = last_count_;
    int64_t delta = counter - last_count_;
    last_count_ = counter;
    // A backward step is dropped but still becomes the new reference, so the elapsed total never
    // decreases.
    if (delta > 0)
        elapsed_ticks_ += delta;
    return ticks_to_us(elapsed_ticks_, frequency_);
}
