// The erase waits: their length follows from what is erased, and a target slower than that is
// reported with the wait it was given. These run the real waits (about 30 s together).
#include "tests/serflash/session_fixture.h"

namespace {

// One 128 KiB sector may take 4000 ms, plus 5000 ms for the whole erase.
TEST_F(SERFLASH_SESSION, sector_erase_waits_by_the_sector_count)
{
    start_bootloader({"--sector-erase-ms", "9500"});
    const SERFLASH_CALL call = run("WRITE", {serflash_data("one_block.hex")});
    const std::vector<SERFLASH_MESSAGE> narration = call.narration();
    ASSERT_GE(narration.size(), 3u);
    EXPECT_EQ(std::vector<SERFLASH_MESSAGE>(narration.end() - 3, narration.end()),
              lines({info_line("Erasing 1 sector(s) of 128 KB...\n"), info_line("Timed out after 9000 msec\n"),
                     error_line("Sector erase request not confirmed, terminating...\r\n")}));
    EXPECT_EQ(call.result, 1);
    EXPECT_TRUE(call.exit_codes.empty());
}

TEST_F(SERFLASH_SESSION, mass_erase_waits_twenty_seconds)
{
    start_bootloader({"--mass-erase-ms", "21000"});
    const SERFLASH_CALL call = run("ERASE");
    const std::vector<SERFLASH_MESSAGE> narration = call.narration();
    ASSERT_GE(narration.size(), 3u);
    EXPECT_EQ(std::vector<SERFLASH_MESSAGE>(narration.end() - 3, narration.end()),
              lines({info_line("Starting full memory erase...\r\n"), info_line("Timed out after 20000 msec\n"),
                     error_line("Full erase request not confirmed, terminating...\r\n")}));
    EXPECT_EQ(call.result, 1);
}

} // namespace
