// Whole WRITE, READ and WRITEREAD runs against the bootloader simulator, with the exact
// message sequences.
#include "tests/serflash/session_fixture.h"

namespace {

// Paths are resolved once; each one also appears verbatim in the File line of the expected
// summary.
const std::string SMALL = serflash_data("bank0_small.hex");
const std::string TWO_BANKS = serflash_data("two_banks.hex");
const std::string TEN_BLOCKS = serflash_data("bank0_10_blocks.hex");

// padding is the run of spaces serflash prints after a percentage; it differs by phase, with seven
// spaces while writing and either five or none on the two lines of a block read.
std::vector<std::string> percentages(const std::vector<int> &values, const char *padding)
{
    std::vector<std::string> lines;
    for (int value : values)
        lines.push_back(std::to_string(value) + "% complete" + padding + "\r");
    return lines;
}

// Only the sector-erase path prints the "Erasing N sector(s)" line, so the mass-erase and fallback
// tests list their erase lines in full.
std::vector<SERFLASH_MESSAGE> sector_erase(int sectors)
{
    return {info_line("Preparing device memory for writing...\r\n"), info_line("Erase in progress...\n"),
            info_line("Erasing " + std::to_string(sectors) + " sector(s) of 128 KB...\n"),
            done_line("Device memory successfully prepared for writing\r\n")};
}

// The percentage lines between these two are dropped by narration, and progress collects them
// separately.
std::vector<SERFLASH_MESSAGE> uploaded(int bank)
{
    const std::string number = std::to_string(bank);
    return {info_line("Uploading bank " + number + " data...\r\n"),
            info_line("\nBank " + number + " data successfully uploaded\r\n")};
}

// The download line is reported at the done level, while the verification line that follows it is
// at the info level.
std::vector<SERFLASH_MESSAGE> verified(int bank)
{
    const std::string number = std::to_string(bank);
    return {info_line("Verifying bank " + number + " data...\r\n"),
            done_line("\nBank " + number + " data successfully downloaded\r\n"),
            info_line("Bank " + number + " data successfully verified\r\n")};
}

TEST_F(SERFLASH_SESSION, write_erases_the_covered_sector_and_writes_every_block)
{
    start_bootloader();
    const SERFLASH_CALL call = run("WRITE", {SMALL});
    // SMALL holds 1024 bytes in four blocks, which gives four block callbacks and progress steps
    // of 25, 50, 75 and 100.
    EXPECT_EQ(call.narration(), summary(SMALL, {" Bank 0: 1024 bytes at 0x08000000\n",
                                                "  Erase: written sectors only\n", "\n"}) +
                                    identified("0x450") + sector_erase(1) + uploaded(0));
    EXPECT_EQ(call.progress(), percentages({25, 50, 75, 100}, "       "));
    EXPECT_EQ(call.blocks, 4);
    EXPECT_EQ(call.result, 0);
    EXPECT_TRUE(call.exit_codes.empty());
    const std::vector<uint8_t> flash = final_flash();
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, 0x08000010, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    // The third byte is expected to read 0xFF, the erased value.
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, 0x08000300, 3), (std::vector<uint8_t>{5, 6, 0xFF}));
}

TEST_F(SERFLASH_SESSION, percentages_use_the_single_precision_quotient)
{
    start_bootloader();
    const SERFLASH_CALL call = run("WRITE", {TEN_BLOCKS});
    // Ten blocks: the single-precision quotients for 7/10 and 9/10 fall just below 0.7 and 0.9, so
    // the truncated percentages are 69 and 89.
    EXPECT_EQ(call.progress(), percentages({10, 20, 30, 40, 50, 60, 69, 80, 89, 100}, "       "));
    EXPECT_EQ(call.result, 0);
}

TEST_F(SERFLASH_SESSION, writeread_of_two_banks_verifies_both_and_jumps)
{
    // 0x450 has two 1 MiB banks of 128 KiB sectors: the block of bank 1 lies in sector 8.
    start_bootloader({"--pid", "0x450"});
    // Giving a run address adds the Start line to the summary and the closing Executing line.
    const SERFLASH_CALL call = run("WRITEREAD", {TWO_BANKS, "0x08000000"});
    EXPECT_EQ(call.narration(),
              summary(TWO_BANKS, {" Bank 0: 256 bytes at 0x08000000\n", " Bank 1: 256 bytes at 0x08100000\n",
                                  "  Erase: written sectors only\n", "  Start: 0x08000000\n", "\n"}) +
                  identified("0x450") + sector_erase(2) + uploaded(0) + uploaded(1) + verified(0) + verified(1) +
                  lines({info_line("Executing at 0x08000000...\n")}));
    // One block a bank: a write line each, then two lines per block read.
    EXPECT_EQ(call.progress(), (std::vector<std::string>{"100% complete       \r", "100% complete       \r",
                                                         "100% complete     \r", "100% complete\r",
                                                         "100% complete     \r", "100% complete\r"}));
    // Each bank fits in a single 256-byte block, so there are two block callbacks in all.
    EXPECT_EQ(call.blocks, 2);
    EXPECT_EQ(call.result, 0);
    const std::vector<uint8_t> flash = final_flash();
    // Bank 1 of the data file is expected to hold the pattern with seed 2.
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, 0x08100000, 256), image_pattern(256, 2));
}

TEST_F(SERFLASH_SESSION, masserase_erases_everything_and_verifies_the_whole_window)
{
    // --load puts TWO_BANKS into the flash first, so the effect of the mass erase on bank 1 can be
    // seen.
    start_bootloader({"--load", TWO_BANKS});
    // The command and its flag are given in lower case, and the run proceeds as WRITEREAD with a
    // mass erase.
    const SERFLASH_CALL call = run("writeread,masserase", {SMALL});
    EXPECT_EQ(call.narration(),
              summary(SMALL, {" Bank 0: 1024 bytes at 0x08000000\n", "  Erase: full chip\n", "\n"}) +
                  identified("0x450") +
                  lines({info_line("Preparing device memory for writing...\r\n"),
                                                info_line("Erase in progress...\n"),
                                                done_line("Device memory successfully prepared for writing\r\n")}) +
                  uploaded(0) + verified(0));
    // Four write lines, plus two lines for each of 4096 read blocks; at 256 bytes a block that is
    // 1 MiB.
    EXPECT_EQ(call.progress().size(), 4u + 2u * 4096u);
    EXPECT_EQ(call.result, 0);
    // The mass erase removed bank 1 of the loaded image.
    const std::vector<uint8_t> flash = final_flash();
    // Bytes of the loaded bank 1 now read as erased.
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, 0x08100000, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(SERFLASH_SESSION, unknown_product_falls_back_to_a_full_erase_and_verifies_the_image_only)
{
    // 0x999 is an ID with no sector map, which triggers the fallback line checked below.
    start_bootloader({"--pid", "0x999"});
    const SERFLASH_CALL call = run("WRITEREAD", {SMALL});
    EXPECT_EQ(
        call.narration(),
        summary(SMALL, {" Bank 0: 1024 bytes at 0x08000000\n", "  Erase: written sectors only\n", "\n"}) +
            identified("0x999") +
            lines({
                info_line("Preparing device memory for writing...\r\n"),
                info_line("No flash sector map for device ID 0x999, falling back to full chip erase\r\n"),
                info_line("Erase in progress...\n"), done_line("Device memory successfully prepared for writing\r\n")}) +
            uploaded(0) + verified(0));
    // Reading back the whole window would run past the end of a smaller part's flash.
    EXPECT_EQ(call.progress().size(), 4u + 2u * 4u);
    EXPECT_EQ(call.result, 0);
}

TEST_F(SERFLASH_SESSION, sectors_follow_the_image_extent)
{
    start_bootloader();
    // The file sits in the simulator's temporary folder, so the simulator's destructor removes it.
    const std::string file = simulator.temp_path("quarter.hex");
    // 0x40000 bytes, 256 KiB, cover two 128 KB sectors and make 1024 blocks of 256 bytes.
    write_hex_file(file, 0x08000000, image_pattern(0x40000, 13));
    const SERFLASH_CALL call = run("WRITE", {file});
    EXPECT_EQ(call.narration(), summary(file, {" Bank 0: 262144 bytes at 0x08000000\n",
                                               "  Erase: written sectors only\n", "\n"}) +
                                    identified("0x450") + sector_erase(2) + uploaded(0));
    EXPECT_EQ(call.blocks, 1024);
    EXPECT_EQ(call.result, 0);
    // final_flash stops the simulator before this comparison reads the dump.
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(final_flash(), 0x08000000, 0x40000), image_pattern(0x40000, 13));
}

TEST_F(SERFLASH_SESSION, read_walks_the_blocks_without_writing_and_verifies)
{
    start_bootloader({"--load", TWO_BANKS});
    // With READ, the device is compared against the file and nothing is written, so only the
    // prepare-for-reading line appears before the verification lines.
    const SERFLASH_CALL call = run("READ", {TWO_BANKS});
    EXPECT_EQ(call.narration(), summary(TWO_BANKS, {" Bank 0: 256 bytes at 0x08000000\n",
                                                    " Bank 1: 256 bytes at 0x08100000\n", "\n"}) +
                                    identified("0x450") +
                                    lines({info_line("Preparing device memory for reading...\r\n")}) +
                                    verified(0) + verified(1));
    EXPECT_EQ(call.blocks, 2);
    EXPECT_EQ(call.result, 0);
}

TEST_F(SERFLASH_SESSION, a_difference_fails_verification_through_the_exit_path)
{
    // The device holds SMALL while the file given is TWO_BANKS, so bank 0 differs at its first
    // byte; only the last three lines are checked.
    start_bootloader({"--load", SMALL});
    const SERFLASH_CALL call = run("READ", {TWO_BANKS});
    const std::vector<SERFLASH_MESSAGE> narration = call.narration();
    ASSERT_GE(narration.size(), 3u);
    EXPECT_EQ(narration[narration.size() - 3], done_line("\nBank 0 data successfully downloaded\r\n"));
    EXPECT_EQ(narration[narration.size() - 2], error_line("First difference at 0x08000000: read 0xFF, expected 0x01\r\n"));
    EXPECT_EQ(narration.back(), error_line("Verification for bank 0 failed, terminating...\r\n"));
    // The failure goes through the exit callback once with code 1, and the call's result is also
    // 1.
    EXPECT_EQ(call.exit_codes, std::vector<int>{1});
    EXPECT_EQ(call.result, 1);
}

TEST_F(SERFLASH_SESSION, calls_in_a_row_share_nothing)
{
    // The first run fails when the simulator goes silent; a fresh simulator then has to serve two
    // further serflash calls normally.
    start_bootloader({"--silent-at", "6"});
    const SERFLASH_CALL failed = run("WRITE", {SMALL}); // frame 6: the first Write Memory command
    EXPECT_EQ(failed.result, 1);
    // The result of stop is ignored here because the first simulator was made to fail.
    simulator.stop();
    start_bootloader();
    const SERFLASH_CALL written = run("WRITE", {SMALL});
    EXPECT_EQ(written.result, 0);
    // The run address is given without 0x and with no leading zero, yet the output shows it as
    // 0x08000000.
    const SERFLASH_CALL read = run("READ", {SMALL, "8000000"});
    EXPECT_EQ(read.narration().back(), info_line("Executing at 0x08000000...\n"));
    EXPECT_EQ(read.result, 0);
}

TEST_F(SERFLASH_SESSION, rate_without_a_constant_is_set_on_the_line)
{
    // The simulator paces at whatever rate serflash set on the pseudo-terminal.
    start_simulator({"--mode", "boot"});
    // 14400 has no termios B constant, and the run succeeding shows serflash still set that rate
    // on the line the simulator paces to.
    const SERFLASH_CALL call = run("WRITEREAD", {SMALL}, "14400");
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.narration().back(), info_line("Bank 0 data successfully verified\r\n"));
}

TEST_F(SERFLASH_SESSION, text_before_synchronising_starts_the_bootloader)
{
    // Without "--mode boot", the text sent before synchronisation is what has to switch the
    // simulator into its bootloader.
    start_simulator({"--baud", "0"});
    const SERFLASH_CALL call = run("WRITE", {SMALL, "FFFFFFFF", "SYST:ISP"});
    const std::vector<SERFLASH_MESSAGE> narration = call.narration();
    // Four lines from index 8: the transmit line, followed by the three identification lines.
    const std::vector<SERFLASH_MESSAGE> head(narration.begin() + 8, narration.begin() + 12);
    EXPECT_EQ(head, lines({info_line("Transmitting 'SYST:ISP' ...\n")}) + identified("0x450"));
    EXPECT_EQ(call.result, 0);
}

} // namespace
