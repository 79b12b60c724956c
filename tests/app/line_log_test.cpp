// The log file's formats, its tag filter and what a failed write does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "app/line_log.h"
#include "app/line_ring.h"
#include "util/timeutil.h"

namespace {

// 2026-12-13 05:30:00.123456 UTC, in microseconds since 1601.
constexpr int64_t MORNING_US = 13441613400123456LL;

// One write to the log: sent or received, its text, and its time in microseconds.
struct EVENT {
    bool sent;
    const char *text;
    int64_t time_us;
};

// One case: the instance name, the log options, the events written, and the exact text expected
// after the line already in the file.
struct LOG_CASE {
    const char *name;
    LINE_LOG::FORMAT format;
    std::vector<EVENT> events;
    const char *file;
};

class LineLogFormat : public testing::TestWithParam<LOG_CASE> {
protected:
    void SetUp() override
    {
        // UTC is set so that the expected stamps do not depend on the machine's time zone.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override { std::filesystem::remove(path_); }

    // The process id in the name keeps concurrent runs of the test binary from sharing a file.
    std::string path_ = std::filesystem::temp_directory_path() /
                        ("line_log_test_" + std::to_string(getpid()) + ".log");
};

// The offsets give a stamp 1 ms later, one 25.999 ms later (.123456 + .025999 = .149455, shown
// .149), one an hour later and one a day later, and the empty reply checks that an empty line is
// written too.
const std::vector<EVENT> DIALOGUE = {
    {true, "VOLT 5", MORNING_US},
    {true, "VOLT?", MORNING_US + 1'000},
    {false, "5.000", MORNING_US + 25'999},
    {false, "", MORNING_US + 3'600'000'000LL},
    {false, "#warn: volt LIMIT", MORNING_US + 86'400'000'000LL},
};

TEST_P(LineLogFormat, WritesTheLinesItIsAskedFor)
{
    {
        LINE_LOG log;
        // The line written before open is expected to survive, so open appends rather than
        // truncates.
        std::ofstream(path_) << "kept from before\n";
        ASSERT_TRUE(log.open(path_.c_str(), GetParam().format));
        for (const EVENT &event : GetParam().events)
            ASSERT_TRUE(event.sent ? log.write_sent(event.text, event.time_us) : log.write_received(event.text, event.time_us));
    }
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), std::string("kept from before\n") + GetParam().file);
}

// Judging by the cases, the options are ordered timestamps, sent lines, tag; the tag matches
// received lines without regard to case ("limit" finds "LIMIT"), drops the empty line, and never
// filters sent lines.
INSTANTIATE_TEST_SUITE_P(
    Options, LineLogFormat,
    testing::Values(
        LOG_CASE{"ReceivedOnly", {}, DIALOGUE, "5.000\n\n#warn: volt LIMIT\n"},
        LOG_CASE{"Tag", {false, false, "limit"}, DIALOGUE, "#warn: volt LIMIT\n"},
        LOG_CASE{"Time",
                 {true, false, ""},
                 DIALOGUE,
                 "2026-12-13 05:30:00.149 5.000\n"
                 "2026-12-13 06:30:00.123 \n"
                 "2026-12-14 05:30:00.123 #warn: volt LIMIT\n"},
        LOG_CASE{"Sent", {false, true, ""}, DIALOGUE, "> VOLT 5\n> VOLT?\n5.000\n\n#warn: volt LIMIT\n"},
        LOG_CASE{"SentAndTagFiltersReceivedLinesOnly", {false, true, "volt"}, DIALOGUE,
                 "> VOLT 5\n> VOLT?\n#warn: volt LIMIT\n"},
        LOG_CASE{"SentWithTime",
                 {true, true, ""},
                 DIALOGUE,
                 "2026-12-13 05:30:00.123 > VOLT 5\n"
                 "2026-12-13 05:30:00.124 > VOLT?\n"
                 "2026-12-13 05:30:00.149 5.000\n"
                 "2026-12-13 06:30:00.123 \n"
                 "2026-12-14 05:30:00.123 #warn: volt LIMIT\n"}),
    [](const testing::TestParamInfo<LOG_CASE> &info) { return std::string(info.param.name); });

TEST(LineLog, AFailedWriteIsReportedOnceAndEndsLogging)
{
    LINE_LOG log;
    // /dev/full opens without error, but every write to it fails with ENOSPC.
    ASSERT_TRUE(log.open("/dev/full", {false, true, ""}));
    // Only the first failing write returns false and records the error; the log then closes, stops
    // asking for sent lines, and later writes return true without writing.
    EXPECT_FALSE(log.write_received("lost", MORNING_US));
    EXPECT_EQ(log.error(), "Writing the log file /dev/full failed: No space left on device; logging stopped");
    EXPECT_FALSE(log.is_open());
    EXPECT_FALSE(log.logs_sent());
    EXPECT_TRUE(log.write_received("later", MORNING_US));
    EXPECT_TRUE(log.write_sent("later", MORNING_US));
}

TEST(LineLog, AFolderIsNoLogFile)
{
    LINE_LOG log;
    // A folder fails to open, and later writes return true and go nowhere.
    EXPECT_FALSE(log.open(std::filesystem::temp_directory_path().c_str(), {}));
    EXPECT_FALSE(log.is_open());
    EXPECT_TRUE(log.write_received("nowhere", MORNING_US));
}

struct LIMIT_CASE {
    const char *text;
    int lines;
    const char *message;
};

class ConsoleLineLimit : public testing::TestWithParam<LIMIT_CASE> {};

TEST_P(ConsoleLineLimit, IsTakenFromTheTextOrExplained)
{
    // The message starts out stale so that each case proves capacity_from_text overwrites it, with
    // an empty text when the value is accepted.
    std::string message = "stale";
    EXPECT_EQ(LINE_RING::capacity_from_text(GetParam().text, message), GetParam().lines);
    EXPECT_EQ(message, GetParam().message);
}

// Zero, negatives, words, trailing letters and empty text keep the default of 349; values above
// the range, even one too large for 64 bits, are cut to 1000000.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConsoleLineLimit,
    testing::Values(LIMIT_CASE{"349", 349, ""}, LIMIT_CASE{"1", 1, ""}, LIMIT_CASE{"1000000", 1'000'000, ""},
                    LIMIT_CASE{"0", 349, "Console lines \"0\" is not a number from 1 to 1000000: keeping 349"},
                    LIMIT_CASE{"-5", 349, "Console lines \"-5\" is not a number from 1 to 1000000: keeping 349"},
                    LIMIT_CASE{"many", 349, "Console lines \"many\" is not a number from 1 to 1000000: keeping 349"},
                    LIMIT_CASE{"12k", 349, "Console lines \"12k\" is not a number from 1 to 1000000: keeping 349"},
                    LIMIT_CASE{"", 349, "Console lines \"\" is not a number from 1 to 1000000: keeping 349"},
                    LIMIT_CASE{"1000001", 1'000'000, "Console lines 1000001 is more than 1000000: keeping 1000000"},
                    LIMIT_CASE{"99999999999999999999999", 1'000'000,
                               "Console lines 99999999999999999999999 is more than 1000000: keeping 1000000"}));

TEST(TimeStamp, ClockAndDateFormsToTheMillisecond)
{
    setenv("TZ", "UTC", 1);
    tzset();
    char text[64];
    // The milliseconds are cut, not rounded: .123456 shows as .123 and .124455 as .124; a 6-byte
    // buffer holds five characters and the terminator.
    EXPECT_STREQ(format_stamp(text, sizeof text, MORNING_US, STAMP::CLOCK), "05:30:00.123");
    EXPECT_STREQ(format_stamp(text, sizeof text, MORNING_US + 999, STAMP::DATE_AND_CLOCK), "2026-12-13 05:30:00.124");
    EXPECT_STREQ(format_stamp(text, 6, MORNING_US, STAMP::CLOCK), "05:30");
}

} // namespace
