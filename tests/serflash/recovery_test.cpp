// A bootloader left synchronised by an earlier run (RESUME), and a line that hangs up during a
// long wait.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/serflash/session_fixture.h"

namespace {

// An ERASE leaves the bootloader synchronised (no Go). Like the chip, the simulator then takes
// the next 0x7F as a command code: silence, then NACK for the second.
TEST_F(SERFLASH_SESSION, resume_goes_on_with_a_bootloader_that_is_still_synchronised)
{
    // After a successful ERASE the strict simulator stays synchronised, as in the comment above.
    start_bootloader({"--strict-sync"});
    ASSERT_EQ(run("ERASE").result, 0);

    // A plain WRITE now fails to synchronise with the already synchronised bootloader.
    const SERFLASH_CALL refused = run("WRITE", {serflash_data("one_block.hex")});
    EXPECT_EQ(refused.narration().back(),
              error_line("Failed to synchronize with device at port " + simulator.path() + "\n"));
    EXPECT_EQ(refused.result, 1);

    // The options are given in lower case here, and RESUME is still recognised. The resumed run
    // reports the existing synchronisation before the version and then uploads.
    const SERFLASH_CALL resumed = run("write,resume", {serflash_data("one_block.hex")});
    const std::vector<SERFLASH_MESSAGE> narration = resumed.narration();
    const auto synchronizing =
        std::find(narration.begin(), narration.end(), info_line("Synchronizing with device at " + simulator.path() + "...\n"));
    ASSERT_NE(synchronizing, narration.end());
    EXPECT_EQ(*(synchronizing + 1), info_line("Device at " + simulator.path() + " is already synchronized, resuming...\n"));
    EXPECT_EQ(*(synchronizing + 2), info_line("STM32 UART bootloader version = 3.1\r\n"));
    EXPECT_EQ(narration.back(), info_line("\nBank 0 data successfully uploaded\r\n"));
    EXPECT_EQ(resumed.result, 0);
}

TEST_F(SERFLASH_SESSION, resume_still_synchronises_a_fresh_bootloader)
{
    start_bootloader({"--strict-sync"});
    const SERFLASH_CALL call = run("ERASE,RESUME");
    // A fresh bootloader synchronises normally, so the narration is the plain identification
    // followed by the erase, with no resuming line.
    EXPECT_EQ(call.narration(), identified("0x450") + lines({info_line("Starting full memory erase...\r\n"),
                                                             info_line("Full flash memory erase successfully completed\r\n")}));
    EXPECT_EQ(call.result, 0);
}

// The flag is atomic because the call's thread sets it while the test thread polls it. messages is
// only read after join.
struct WATCHED_CALL {
    std::atomic<bool> waiting_for_erase{false};
    std::vector<SERFLASH_MESSAGE> messages; // read after the call's thread has ended
};

// Records every message and raises the flag once the erase start is reported, which tells the test
// the long wait has begun.
int watch(void *user, int level, const char *text)
{
    auto *watched = static_cast<WATCHED_CALL *>(user);
    watched->messages.push_back({level, text});
    if (std::strcmp(text, "Starting full memory erase...\r\n") == 0)
        watched->waiting_for_erase = true;
    return 1;
}

void ignore_exit(void *, int) {}

// Without the hang-up the erase wait would last its whole 20 s.
TEST_F(SERFLASH_SESSION, hang_up_ends_a_wait_at_once_with_the_port_error)
{
    // 60000 ms is longer than the 20 s erase wait, so only the hang-up can end the call early.
    start_bootloader({"--mass-erase-ms", "60000"});
    WATCHED_CALL watched;
    const std::string port = simulator.path();
    std::atomic<bool> finished{false};
    int result = -1;
    std::thread call([&] {
        const char *argv[] = {"serflash", port.c_str(), "115200", "ERASE"};
        // argv has no trailing null, so argc is 4. The poll and block callbacks are null.
        result = SERFLASH_ProgramArgs(4, argv, &watched, watch, ignore_exit, nullptr, nullptr);
        finished = true;
    });
    // Waits at most 15 s for the erase to start, then stops the simulator anyway.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!watched.waiting_for_erase && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto hang_up = std::chrono::steady_clock::now();
    simulator.stop();
    // Polls up to 30 s for the call to finish before joining. The join still waits if the call has
    // not ended.
    while (!finished && std::chrono::steady_clock::now() < hang_up + std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto ended = std::chrono::steady_clock::now();
    call.join();
    EXPECT_LT(ended - hang_up, std::chrono::seconds(10));
    ASSERT_GE(watched.messages.size(), 2u);
    // The port error must come just before the erase failure, as the last two messages.
    EXPECT_EQ(watched.messages[watched.messages.size() - 2], error_line("Serial port error: Input/output error\n"));
    EXPECT_EQ(watched.messages.back(), error_line("Full erase request not confirmed, terminating...\r\n"));
    EXPECT_EQ(result, 1);
}

} // namespace
