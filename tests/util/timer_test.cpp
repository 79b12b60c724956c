/*
 * Tests the USTIMER microsecond clock. It starts near zero and never goes backwards, even when the
 * underlying counter drops. ticks_to_us stays exact up to INT64_MAX. Two threads can read it at
 * once. STEPPED_TIMER overrides read_counter so the tests can feed it chosen counts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "util/timeutil.h"

namespace {

struct STEPPED_TIMER : USTIMER {
    int64_t counter = 0;
    bool read_counter(int64_t &value) override
    {
        // Reports whatever count the test stored, and always succeeds.
        value = counter;
        return true;
    }
};

TEST(UsTimer, StartsNearZeroAndNeverRunsBackwards)
{
    USTIMER timer;
    int64_t first = timer.now();
    // The first reading is under 100,000 us, that is, within 0.1 s of creation.
    EXPECT_LT(first, 100'000);
    EXPECT_GE(timer.now(), first);

    STEPPED_TIMER stepped;
    stepped.counter = 0;
    stepped.now();
    stepped.counter = 5'000'000;
    int64_t later = stepped.now();
    // The counter falls from 5,000,000 to 1,000, yet now() repeats its previous result instead of
    // going backwards.
    stepped.counter = 1'000;
    EXPECT_EQ(stepped.now(), later);
}

TEST(UsTimer, ExactOverTheWhole64BitRange)
{
    const int64_t max = INT64_MAX;
    EXPECT_EQ(USTIMER::ticks_to_us(max, 1'000'000'000), max / 1000);
    EXPECT_EQ(USTIMER::ticks_to_us(max, 10'000'000), max / 10);
    // At 10 MHz, 3 ticks are 0.3 us and truncate to 0, while 10 ticks give exactly 1.
    EXPECT_EQ(USTIMER::ticks_to_us(3, 10'000'000), 0);
    EXPECT_EQ(USTIMER::ticks_to_us(10, 10'000'000), 1);
}

TEST(UsTimer, SafeFromSeveralThreads)
{
    USTIMER timer;
    auto reader = [&timer] {
        int64_t previous = 0;
        for (int i = 0; i < 10000; ++i) {
            int64_t value = timer.now();
            // ASSERT_GE inside the lambda ends only that thread's loop on failure.
            ASSERT_GE(value, previous);
            previous = value;
        }
    };
    std::thread a(reader), b(reader);
    a.join();
    b.join();
}

TEST(DateTime, CurrentLocalTextAndTinyBuffer)
{
    char buffer[512];
    format_date_time(buffer, sizeof buffer, 0);
    EXPECT_NE(std::strchr(buffer, ' '), nullptr);
    EXPECT_GT(std::strlen(buffer), 8u);
    char tiny[1] = {'x'};
    // A one-byte buffer receives just the terminating zero.
    format_date_time(tiny, 1, 0);
    EXPECT_EQ(tiny[0], 0);
}

} // namespace
