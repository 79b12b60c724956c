// The application's library runner calling the real bootprog against the simulated part: the
// console text it shows, the byte counter, and the synchronisation watch ending a part that
// never answers.
#include "tests/bootprog/bootprog_session.h"

#include "app/firmware/library_runner.h"

namespace {

// Each look at the clock moves it one second on, so the runner's ten-second watch runs out
// after a known number of synchronisation attempts without the test waiting for it.
class STEPPING_HOST : public RUNNER_HOST {
public:
    void runner_print(const char *text) override { console += text; }
    void runner_alert(const char *text) override { alerts.push_back(text); }
    void runner_refresh() override {}
    bool runner_poll() override { return true; }
    void runner_follow_console() override {}
    long long runner_now_us() override { return now_us += step_us; }
    void runner_bytes(int total) override { bytes = total; }

    std::string console;
    std::vector<std::string> alerts;
    long long now_us = 0;
    long long step_us = 1'000'000;
    int bytes = -1;
};

DEVICE_ENTRY lpc_device()
{
    DEVICE_ENTRY entry;
    entry.key = "KVX-200";
    entry.is_stm32 = false;
    return entry;
}

using RUNNER_WITH_BOOTPROG = BOOTPROG_SESSION;

TEST_F(RUNNER_WITH_BOOTPROG, a_write_shows_the_filtered_narration_and_counts_the_bytes)
{
    start_part();
    const std::string hex = make_image("KVX200_fw.hex", "2.30", 12288);
    STEPPING_HOST host;
    host.step_us = 1; // the watch never runs out
    LIBRARY_RUNNER runner(host);
    EXPECT_TRUE(runner.run(lpc_device(), "kvx", {"korvex.exe", simulator.path(), "115200", "WRITE", hex}, 0, false))
        << host.console;
    EXPECT_EQ(host.bytes, 12288);
    EXPECT_NE(host.console.find("Synchronizing... Part: LPC2138"), std::string::npos) << host.console;
    EXPECT_NE(host.console.find("Programming bank 0 \n\nBOOTPROG operation complete in "), std::string::npos)
        << host.console;
    EXPECT_TRUE(host.alerts.empty());
}

TEST_F(RUNNER_WITH_BOOTPROG, a_part_that_never_answers_ends_as_a_failed_synchronisation)
{
    start_part({"--ignore-syncs", "1000000"});
    const std::string hex = make_image("KVX200_fw.hex", "2.30", 4096);
    STEPPING_HOST host;
    LIBRARY_RUNNER runner(host);
    EXPECT_FALSE(runner.run(lpc_device(), "kvx", {"korvex.exe", simulator.path(), "115200", "WRITE", hex}, 5, false));
    const std::string failed = "Synchronization failed: please cycle power, restart Korvex, and retry operation";
    EXPECT_NE(host.console.find("\33~" + failed + "\n"), std::string::npos) << host.console;
    EXPECT_EQ(host.alerts, std::vector<std::string>{failed});
    EXPECT_EQ(host.console.find("exited with code"), std::string::npos) << "no post-delay, no exit-code report";
}

} // namespace
