// The runner around the real bootloader libraries: console texts, alerts, the exception
// line, the synchronisation watch and the byte counter.
#include <gtest/gtest.h>

#include "app/firmware/library_runner.h"

namespace {

// Records every callback the runner makes: console text appended in order, alerts listed one per
// call, counts of refreshes, polls and follows, a clock the test sets, and the last byte total
// reported.
class RECORDING_HOST : public RUNNER_HOST {
public:
    void runner_print(const char *text) override { console += text; }
    void runner_alert(const char *text) override { alerts.push_back(text); }
    void runner_refresh() override { ++refreshes; }
    bool runner_poll() override
    {
        ++polls;
        return true;
    }
    void runner_follow_console() override { ++follows; }
    long long runner_now_us() override { return now_us; }
    void runner_bytes(int total) override { bytes = total; }

    std::string console;
    std::vector<std::string> alerts;
    int refreshes = 0;
    int polls = 0;
    int follows = 0;
    // The clock starts at one second and moves only when a test adds to it, so the runner's timing
    // checks give the same result on every run.
    long long now_us = 1'000'000;
    int bytes = -1;
};

// Only is_stm32 varies between tests; the second test forces serflash for a device where it is
// false.
DEVICE_ENTRY device(bool stm32)
{
    DEVICE_ENTRY entry;
    entry.key = "KVX-100";
    entry.is_stm32 = stm32;
    return entry;
}

TEST(LibraryRunner, BootprogUsageErrorShowsItsTextsTheExceptionAndTheFailureTexts)
{
    RECORDING_HOST host;
    LIBRARY_RUNNER runner(host);
    int total = -1;
    // Three arguments are the wrong count for bootprog, which prints its version and usage, then
    // the exception line, then the runner's own lines starting with ESC '~'; the delay argument 0
    // shows up as "(0 seconds)".
    EXPECT_FALSE(runner.run(device(false), "ttyUSB0", {"korvex.exe", "ttyUSB0", "115200"}, 0, false, &total));
    EXPECT_EQ(host.console,
              "\nbootprog version 1.41\n"
              "Wrong number of input arguments\n"
              "Format: bootprog [-check] <COMXX> <COMSPEED> <COMMAND[,NOPAUSE][,MASSERASE][,XTAL=<kHz>]> "
              "[<File_name.hex[,section]> <hex address to run>] <cmd to send>\n"
              "Exception 0x00000001\n"
              "\n\33~BOOTPROG exited with code 1, reconnecting to ttyUSB0 (0 seconds)\n"
              "\33~Operation failed: please cycle power, restart Korvex, and retry\n");
    EXPECT_EQ(host.alerts, std::vector<std::string>{"Operation failed: please cycle power, restart Korvex, and retry"});
    // The run writes 0 through the total pointer because no bytes were counted.
    EXPECT_EQ(total, 0);
    EXPECT_GE(host.follows, 1);
}

TEST(LibraryRunner, SerflashUsageErrorShowsTheExceptionThenTheExitCode)
{
    RECORDING_HOST host;
    LIBRARY_RUNNER runner(host);
    // Forced serflash for a non-STM32 device, with too few arguments for any command.
    EXPECT_FALSE(runner.run(device(false), "ttyS3", {"korvex.exe"}, 1, true));
    size_t exception = host.console.find("Exception 0x00000001\n");
    size_t exited = host.console.find("\n\33~SERFLASH exited with code 1, reconnecting to ttyS3 (1 seconds)\n");
    size_t failed = host.console.find("\33~Operation failed");
    ASSERT_NE(exception, std::string::npos) << host.console;
    ASSERT_NE(exited, std::string::npos) << host.console;
    EXPECT_LT(exception, exited);
    EXPECT_LT(exited, failed);
    EXPECT_GE(host.polls, 10); // one second of post-delay polls the framework every 100 ms
}

TEST(LibraryRunner, PollWatchGivesUpAfterTenSecondsAndCountsBytes)
{
    RECORDING_HOST host;
    LIBRARY_RUNNER runner(host);
    runner.run(device(false), "x", {"korvex.exe"}, 0, false); // sets the start time
    host.now_us += 9'000'000;
    // 9 s after the start time set by run, on_poll returns 1; at 10.5 s it returns 0, past the
    // ten-second watch.
    EXPECT_EQ(runner.on_poll(0), 1);
    host.now_us += 1'500'000;
    EXPECT_EQ(runner.on_poll(0), 0);

    // Each block adds its size, so 255 + 255 = 510 lands in both byte_count() and the host's
    // runner_bytes.
    runner.on_block(255);
    runner.on_block(255);
    EXPECT_EQ(runner.byte_count(), 510);
    EXPECT_EQ(host.bytes, 510);
}

TEST(LibraryRunner, MessagesGoThroughTheFilter)
{
    RECORDING_HOST host;
    LIBRARY_RUNNER runner(host);
    // A shown message returns 1; the progress and ISP texts are dropped, so the console holds only
    // the fixed synchronising text and then the write line.
    EXPECT_EQ(runner.on_message(2, "Synchronizing at 115200\r\n"), 1);
    runner.on_message(4, " 10%\r");
    runner.on_message(2, "Sending SYST:ISP\r\n");
    runner.on_message(2, "Wrote 256 bytes\r\n");
    EXPECT_EQ(host.console, "Synchronizing... Wrote 256 bytes\r\n");
}

} // namespace
