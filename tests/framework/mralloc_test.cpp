/*
 * Checks the arena allocator through its results. take hands out consecutive blocks while the used
 * total plus the request stays below the capacity, and reset clears the usage but keeps the peak.
 * printf and append format text inside the arena, and a named arena reports its usage.
 */
#include "framework/mralloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using BV::MRALLOC;

TEST(Mralloc, TakesWhileTheRestStaysBelowTheCapacity)
{
    MRALLOC arena(100, "");
    char *first = static_cast<char *>(arena.take(60));
    ASSERT_NE(first, nullptr);
    char *second = static_cast<char *>(arena.take(39));
    EXPECT_EQ(second, first + 60);
    EXPECT_EQ(arena.take(1), nullptr);  // 99 + 1 is not below 100
    EXPECT_EQ(arena.used(), 99);
    arena.reset();
    EXPECT_EQ(arena.used(), 0);
    EXPECT_EQ(arena.peak(), 99);
    EXPECT_EQ(arena.take(100), nullptr);
    // A negative size is refused too.
    EXPECT_EQ(arena.take(-1), nullptr);
}

TEST(Mralloc, FormatsAndAppendsTextInTheArena)
{
    MRALLOC arena(100'000, "");
    char *text = arena.printf("h%d=%.5f", 0, 0.5413);
    EXPECT_STREQ(text, "h0=0.54130");
    EXPECT_EQ(arena.used(), 10 * 8 + 512);
    char *longer = arena.append(text, " v%d=%.5f", 1, 0.25);
    EXPECT_STREQ(longer, "h0=0.54130 v1=0.25000");
    EXPECT_EQ(arena.used(), 10 * 8 + 512 + 10 + 10 * 9 + 512);
}

TEST(Mralloc, AFullArenaGivesAnEmptyTextNotNull)
{
    MRALLOC arena(600, "");
    ASSERT_NE(arena.take(200), nullptr);
    // With 200 of 600 taken, the text gets no room: printf returns an empty string and takes
    // nothing.
    char *text = arena.printf("%s", "does not fit");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(arena.used(), 200);
}

TEST(Mralloc, UsageReportInBytesOrMegabytes)
{
    {
        MRALLOC arena(50'000'000, "BV: Workspace");
        arena.take(99'999);
        EXPECT_EQ(arena.usage_report(), "BV: Workspace usage 99999 bytes of 48 MB (0%)\n");
        arena.take(20'000'000);
        // 99,999 + 20,000,000 = 20,099,999 bytes is about 19.17 MB, shown as 19.2; the
        // 50,000,000-byte capacity shows as 48 MB and 40.2% as 40.
        EXPECT_EQ(arena.usage_report(), "BV: Workspace usage 19.2 MB of 48 MB (40%)\n");
        testing::internal::CaptureStdout();
    }
    // The named arena printed this report as it left the scope; the unnamed one below prints
    // nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BV: Workspace usage 19.2 MB of 48 MB (40%)\n");
    testing::internal::CaptureStdout();
    { MRALLOC unnamed(1000, ""); }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
