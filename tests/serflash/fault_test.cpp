// Targets that say no, say nothing or say too little, and the ERASE and SEND commands, against
// the bootloader simulator.
#include "tests/serflash/session_fixture.h"

namespace {

// Path of the one-block image used by every test below; the frame numbers in the NACK table assume
// this image.
const std::string ONE_BLOCK = serflash_data("one_block.hex");

struct NACK_CASE {
    const char *name;
    int frame; // 1-based frame of the exchange that the simulator rejects
    const char *command;
    std::vector<SERFLASH_MESSAGE> ending; // the last messages of the call
};

// WRITEREAD of one block with a jump: 1 sync, 2 Get, 3 Get ID, 4 erase command, 5 erase list,
// 6 write command, 7 write address, 8 write data, 9 read command, 10 read address,
// 11 read length, 12 Go command, 13 Go address.
const SERFLASH_MESSAGE REJECTED_REPLY = info_line("Timed out after 1 bytes (first = 0x1F)\n");
// Each row names the frame the simulator rejects and the messages that close the call.
// 'sector_list' and 'mass_erase' both reject frame 5, which carries the page list or the
// full-erase request depending on MASSERASE. Where the rejected step follows a transfer, the
// ending starts with the last progress line, padded to the width that writes or reads use.
const std::vector<NACK_CASE> NACK_CASES = {
    {"get", 2, "WRITEREAD", {REJECTED_REPLY, error_line("Cannot connect to STM32, terminating...\r\n")}},
    {"get_id", 3, "WRITEREAD", {REJECTED_REPLY, error_line("Cannot get STM32 device ID, terminating...\r\n")}},
    {"erase_command", 4, "WRITEREAD",
     {info_line("Preparing device memory for writing...\r\n"),
      error_line("Erase request not confirmed, terminating...\r\n")}},
    {"sector_list", 5, "WRITEREAD",
     {info_line("Erasing 1 sector(s) of 128 KB...\n"),
      error_line("Sector erase request not confirmed, terminating...\r\n")}},
    {"mass_erase", 5, "WRITEREAD,MASSERASE",
     {info_line("Erase in progress...\n"), error_line("Full erase request not confirmed, terminating...\r\n")}},
    {"write_command", 6, "WRITEREAD",
     {info_line("Uploading bank 0 data...\r\n"), error_line("ACK not received for write command, terminating...\r\n")}},
    {"write_address", 7, "WRITEREAD",
     {info_line("Uploading bank 0 data...\r\n"), error_line("ACK not received for write address, terminating...\r\n")}},
    {"write_data", 8, "WRITEREAD",
     {{SERFLASH_MSG_PROGRESS, "100% complete       \r"},
      error_line("ACK not received for write data, terminating...\r\n")}},
    {"read_command", 9, "WRITEREAD",
     {info_line("Verifying bank 0 data...\r\n"), error_line("ACK not received for read command, terminating...\r\n")}},
    {"read_address", 10, "WRITEREAD",
     {info_line("Verifying bank 0 data...\r\n"), error_line("ACK not received for read address, terminating...\r\n")}},
    {"read_length", 11, "WRITEREAD",
     {{SERFLASH_MSG_PROGRESS, "100% complete     \r"}, REJECTED_REPLY,
      error_line("ACK not received for Request Read Data, terminating...\r\n")}},
    {"go_command", 12, "WRITEREAD",
     {info_line("Bank 0 data successfully verified\r\n"),
      error_line("ACK not received for Go command, terminating...\r\n")}},
    {"go_address", 13, "WRITEREAD",
     {info_line("Bank 0 data successfully verified\r\n"),
      info_line("ACK not received for Go address, terminating...\r\n")}},
};

// Combines the session fixture with the row parameter, so each row gets a fresh fixture and starts
// its own bootloader.
class NACK : public SERFLASH_SESSION, public testing::WithParamInterface<NACK_CASE> {};

TEST_P(NACK, ends_the_exchange_with_the_step_message_and_no_exit_path)
{
    const NACK_CASE &row = GetParam();
    // --nack-at takes the 1-based frame from the table row.
    start_bootloader({"--nack-at", std::to_string(row.frame)});
    // The start address argument makes the exchange end with the Go command and its address,
    // frames 12 and 13.
    const SERFLASH_CALL call = run(row.command, {ONE_BLOCK, "08000000"});
    // Guards the slice below, which would otherwise start before the first message.
    ASSERT_GE(call.messages.size(), row.ending.size());
    // Slices messages rather than narration so that progress lines count; the cast gives the
    // signed offset that the iterator arithmetic takes.
    const std::vector<SERFLASH_MESSAGE> ending(call.messages.end() - static_cast<long>(row.ending.size()),
                                               call.messages.end());
    EXPECT_EQ(ending, row.ending);
    EXPECT_EQ(call.result, 1);
    // A rejected frame returns 1 without calling the exit path, unlike the usage errors.
    EXPECT_TRUE(call.exit_codes.empty());
}

INSTANTIATE_TEST_SUITE_P(each_step, NACK, testing::ValuesIn(NACK_CASES),
                         [](const testing::TestParamInfo<NACK_CASE> &info) { return info.param.name; });

// Drops the run summary printed before the exchange and returns the narration from the first line
// starting with 'Synchronizing'. It returns an empty list when no line does, so the comparisons
// fail plainly.
std::vector<SERFLASH_MESSAGE> after_summary(const SERFLASH_CALL &call)
{
    const std::vector<SERFLASH_MESSAGE> narration = call.narration();
    for (size_t index = 0; index < narration.size(); ++index)
        if (narration[index].text.rfind("Synchronizing", 0) == 0)
            return {narration.begin() + static_cast<long>(index), narration.end()};
    return {};
}

TEST_F(SERFLASH_SESSION, second_synchronisation_attempt_is_quiet_about_the_first)
{
    // Rejects only frame 1, the synchronisation byte, so the second attempt succeeds.
    start_bootloader({"--nack-at", "1"});
    const SERFLASH_CALL call = run("WRITE", {ONE_BLOCK});
    const std::vector<SERFLASH_MESSAGE> exchange = after_summary(call);
    ASSERT_GE(exchange.size(), 3u);
    // The first three lines equal a clean identification, so the failed first attempt leaves no
    // trace.
    EXPECT_EQ(std::vector<SERFLASH_MESSAGE>(exchange.begin(), exchange.begin() + 3), identified("0x450"));
    EXPECT_EQ(call.result, 0);
}

TEST_F(SERFLASH_SESSION, silent_target_reports_one_time_out)
{
    // The target never answers the first frame: one 1000 ms time-out and then failure, with no
    // second attempt narrated.
    start_bootloader({"--silent-at", "1"});
    const SERFLASH_CALL call = run("WRITE", {ONE_BLOCK});
    EXPECT_EQ(after_summary(call),
              (lines({
                  info_line("Synchronizing with device at " + simulator.path() + "...\n"),
                  info_line("Timed out after 1000 msec\n"),
                  error_line("Failed to synchronize with device at port " + simulator.path() + "\n")})));
    EXPECT_EQ(call.result, 1);
    EXPECT_TRUE(call.exit_codes.empty());
}

// A bootloader that is already synchronised takes 0x7F as an unknown command and rejects it.
TEST_F(SERFLASH_SESSION, nack_to_synchronisation_fails_it)
{
    start_bootloader({"--strict-sync"});
    // This first call synchronises the simulator, so the synchronisation byte of the second call
    // meets a bootloader that is already synchronised.
    ASSERT_EQ(run("WRITE", {ONE_BLOCK}).result, 0);
    const SERFLASH_CALL call = run("WRITE", {ONE_BLOCK});
    EXPECT_EQ(after_summary(call),
              (lines({
                  info_line("Synchronizing with device at " + simulator.path() + "...\n"),
                  error_line("Failed to synchronize with device at port " + simulator.path() + "\n")})));
    EXPECT_EQ(call.result, 1);
}

TEST_F(SERFLASH_SESSION, short_read_reply_is_reported_with_its_length)
{
    // The simulator cuts the read reply short at 200 of the 257 bytes the tool waits for.
    start_bootloader({"--short-read"});
    const SERFLASH_CALL call = run("WRITEREAD", {ONE_BLOCK});
    const std::vector<SERFLASH_MESSAGE> narration = call.narration();
    ASSERT_GE(narration.size(), 2u);
    // The time-out line and the length error are the last two lines of the call.
    EXPECT_EQ(std::vector<SERFLASH_MESSAGE>(narration.end() - 2, narration.end()),
              (lines({
                  info_line("Timed out after 200 bytes (first = 0x79)\n"),
                  error_line("Requested 257 bytes, received 200.  Terminating...\r\n")})));
    EXPECT_EQ(call.result, 1);
    EXPECT_TRUE(call.exit_codes.empty());
}

TEST_F(SERFLASH_SESSION, erase_confirms_the_full_erase)
{
    start_bootloader({"--load", ONE_BLOCK});
    // Both spellings run against one simulator, and each must narrate the same full erase; the
    // second full erase on already erased flash also succeeds.
    for (const char *command : {"ERASE", "erase,masserase"}) {
        const SERFLASH_CALL call = run(command);
        EXPECT_EQ(call.narration(), identified("0x450") + lines({
                                                              info_line("Starting full memory erase...\r\n"),
                                                              info_line("Full flash memory erase successfully completed\r\n")}));
        EXPECT_EQ(call.result, 0);
    }
    // Checks the simulator's final flash rather than relying on the narration alone.
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(final_flash(), 0x08000000, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
}

TEST_F(SERFLASH_SESSION, erase_rejected_mass_erase)
{
    // For ERASE, frame 5 is the full-erase request, after sync, Get, Get ID and the erase command.
    start_bootloader({"--nack-at", "5"});
    const SERFLASH_CALL call = run("ERASE");
    EXPECT_EQ(call.narration().back(), error_line("Full erase request not confirmed, terminating...\r\n"));
    EXPECT_EQ(call.result, 1);
    EXPECT_TRUE(call.exit_codes.empty());
}

TEST_F(SERFLASH_SESSION, erase_sends_the_text_before_synchronising)
{
    start_simulator({"--baud", "0"});
    // File '-' and address '0' fill their places so that the third argument is the text; the
    // narration shows the text goes out before synchronisation.
    const SERFLASH_CALL call = run("ERASE", {"-", "0", "SYST:ISP"});
    EXPECT_EQ(call.narration(), lines({info_line("Transmitting 'SYST:ISP' ...\n")}) +
                                    identified("0x450") +
                                    lines({
                                        info_line("Starting full memory erase...\r\n"),
                                        info_line("Full flash memory erase successfully completed\r\n")}));
    EXPECT_EQ(call.result, 0);
}

TEST_F(SERFLASH_SESSION, send_prints_the_reply)
{
    start_simulator({});
    // SEND narrates the transmitted text, then the reply behind a 'Received: ' prefix.
    const SERFLASH_CALL call = run("SEND", {"*IDN?"});
    EXPECT_EQ(call.narration(), (lines({info_line("Transmitting: '*IDN?'\n"),
                                                               info_line("Received: QUENDRIS,KVX-100,SN000123,1.00\r\n\n")})));
    EXPECT_EQ(call.result, 0);
}

TEST_F(SERFLASH_SESSION, send_splits_a_long_reply_into_pieces_of_259_bytes)
{
    start_simulator({});
    const SERFLASH_CALL call = run("SEND", {"HELP?"});
    const std::vector<SERFLASH_MESSAGE> narration = call.narration();
    // Exactly three lines: the transmitted text and the reply in two pieces.
    ASSERT_EQ(narration.size(), 3u);
    const std::string prefix = "Received: ";
    // The first piece is the prefix, 259 reply bytes and one more character.
    EXPECT_EQ(narration[1].text.size(), prefix.size() + 259 + 1);
    EXPECT_EQ(narration[1].text.rfind(prefix + "Commands:", 0), 0u);
    // The rest of the reply follows on a second line with the same prefix.
    EXPECT_EQ(narration[2].text.rfind(prefix, 0), 0u);
    EXPECT_EQ(call.result, 0);
}

TEST_F(SERFLASH_SESSION, send_to_a_silent_target_prints_only_the_text)
{
    start_simulator({"--silent"});
    const SERFLASH_CALL call = run("send", {"*IDN?"});
    // A target that never answers still gives result 0; SEND then reports only what it sent.
    EXPECT_EQ(call.narration(), lines({info_line("Transmitting: '*IDN?'\n")}));
    EXPECT_EQ(call.result, 0);
}

} // namespace
