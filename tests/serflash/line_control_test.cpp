// The DTR/RTS sequences of ENTER= and EXIT=, recorded where the library drives the lines: a
// pseudo-terminal has no modem lines to look at.
#include <sys/ioctl.h>

#include <chrono>

#include "serflash/line_sequence.h"
#include "tests/serflash/session_fixture.h"

namespace {

// One call to the modem-control hook: the ioctl request, the line bits, and when it came.
struct LINE_CALL {
    unsigned long request;
    int bits;
    std::chrono::steady_clock::time_point time;
};

// Global because the hook is a plain function pointer with no user argument. SetUp clears it
// before each test.
std::vector<LINE_CALL> recorded;

// Ignores the descriptor and returns 0, as a successful ioctl would.
int record(int, unsigned long request, int bits)
{
    recorded.push_back({request, bits, std::chrono::steady_clock::now()});
    return 0;
}

class LINE_CONTROL : public SERFLASH_SESSION {
protected:
    void SetUp() override
    {
        recorded.clear();
        // The hook is installed before the test body runs, so the library's first line change is
        // already recorded. TearDown hands nullptr back to set_modem_control.
        serflash::set_modem_control(record);
    }
    void TearDown() override { serflash::set_modem_control(nullptr); }

    // Drops the times so that a whole sequence compares with == against a list of request and bit
    // pairs.
    static std::vector<std::pair<unsigned long, int>> calls()
    {
        std::vector<std::pair<unsigned long, int>> pairs;
        for (const LINE_CALL &call : recorded)
            pairs.emplace_back(call.request, call.bits);
        return pairs;
    }
};

// TIOCMBIS sets the given modem bits and TIOCMBIC clears them.
const std::pair<unsigned long, int> ASSERT_DTR{TIOCMBIS, TIOCM_DTR};
const std::pair<unsigned long, int> RELEASE_DTR{TIOCMBIC, TIOCM_DTR};
const std::pair<unsigned long, int> RELEASE_RTS{TIOCMBIC, TIOCM_RTS};
const std::pair<unsigned long, int> ASSERT_BOTH{TIOCMBIS, TIOCM_DTR | TIOCM_RTS};

TEST_F(LINE_CONTROL, enter_before_synchronising_and_exit_after_success)
{
    start_bootloader();
    const SERFLASH_CALL call =
        run("WRITE,ENTER=-RTS+DTR/-DTR,EXIT=RTS+DTR/-DTR", {serflash_data("one_block.hex")});
    EXPECT_EQ(call.result, 0);
    // Each '/' starts a new step. Within a step, a set comes before a clear even when written
    // after it: ENTER=-RTS+DTR/-DTR gives set DTR, clear RTS, then clear DTR. EXIT=RTS+DTR/-DTR
    // sets both bits in one call and then clears DTR.
    EXPECT_EQ(calls(), (std::vector<std::pair<unsigned long, int>>{ASSERT_DTR, RELEASE_RTS, RELEASE_DTR, ASSERT_BOTH,
                                                                    RELEASE_DTR}));
    ASSERT_EQ(recorded.size(), 5u);
    // Each step holds for 100 ms before the next.
    EXPECT_GE(recorded[2].time - recorded[1].time, std::chrono::milliseconds(100));
    EXPECT_GE(recorded[4].time - recorded[3].time, std::chrono::milliseconds(100));
    const std::vector<SERFLASH_MESSAGE> narration = call.narration();
    const auto entering = std::find(narration.begin(), narration.end(),
                                    info_line("Starting the bootloader through DTR/RTS...\n"));
    ASSERT_NE(entering, narration.end());
    // The ENTER sequence runs just before synchronising, and the EXIT sequence is narrated last.
    EXPECT_EQ(*(entering + 1), info_line("Synchronizing with device at " + simulator.path() + "...\n"));
    EXPECT_EQ(narration.back(), info_line("Starting the application through DTR/RTS...\n"));
}

TEST_F(LINE_CONTROL, a_failed_run_stays_in_the_bootloader)
{
    // The NACK fails the write. Only the ENTER sequence is played, and EXIT is left out.
    start_bootloader({"--nack-at", "6"}); // the Write Memory command
    const SERFLASH_CALL call = run("WRITE,ENTER=DTR/-DTR,EXIT=RTS/-RTS", {serflash_data("one_block.hex")});
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(calls(), (std::vector<std::pair<unsigned long, int>>{ASSERT_DTR, RELEASE_DTR}));
}

TEST_F(LINE_CONTROL, erase_drives_the_lines_too)
{
    start_bootloader();
    const SERFLASH_CALL call = run("ERASE,EXIT=RTS+DTR/-DTR");
    EXPECT_EQ(call.result, 0);
    // With only EXIT given, no entering calls precede the two exit calls.
    EXPECT_EQ(calls(), (std::vector<std::pair<unsigned long, int>>{ASSERT_BOTH, RELEASE_DTR}));
}

TEST_F(LINE_CONTROL, without_the_options_no_line_is_touched)
{
    start_bootloader();
    EXPECT_EQ(run("WRITE", {serflash_data("one_block.hex")}).result, 0);
    // Without ENTER or EXIT, the hook is never called.
    EXPECT_TRUE(recorded.empty());
}

} // namespace
