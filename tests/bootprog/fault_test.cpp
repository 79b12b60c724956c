// A part that says no, says nothing or damages data lines, and the caller giving up while the
// part does not answer the synchronisation.
#include "tests/bootprog/bootprog_session.h"

#include "bootprog/bootprog.h"

namespace {

using BOOTPROG = BOOTPROG_SESSION;

// One instance of the parameterised test: the suffix of the test name, the command the simulator
// answers with BUSY, and the command text the error must quote.
struct ERROR_CASE {
    const char *name;
    int command; // 1-based command line of the run the part answers with BUSY
    const char *command_text;
};

// WRITEREAD of one 4 KiB block with a jump: 1 A, 2 U, 3 J, 4 K, 5 P, 6 E, 7 W, 8 P, 9 C, 10 M,
// 11 G.
const ERROR_CASE ERROR_CASES[] = {
    {"echo", 1, "A 0"},  {"unlock", 2, "U 23130"}, {"part_id", 3, "J"},        {"boot_version", 4, "K"},
    {"prepare", 5, "P 0 0"}, {"erase", 6, "E 0 0"}, {"write", 7, "W 1073742336 4096"},
    {"copy", 9, "C 0 1073742336 4096"}, {"compare", 10, "M 0 1073742336 4096"}, {"go", 11, "G 0 A"},
};

// Combines the session fixture with a parameter, so each ERROR_CASES row runs as its own test.
class ERROR_CODE : public BOOTPROG_SESSION, public testing::WithParamInterface<ERROR_CASE> {};

TEST_P(ERROR_CODE, ends_the_exchange_naming_the_command_and_the_code)
{
    const ERROR_CASE &row = GetParam();
    // --lpc-error-at takes the 1-based command number; for example, 7 picks the write of the data
    // block.
    start_part({"--lpc-error-at", std::to_string(row.command)});
    const BOOTPROG_CALL call = run("WRITEREAD", {make_image("fw.hex", "1.00", 4096), "0"});
    EXPECT_EQ(call.result, 1) << call.transcript();
    // The BUSY answer is reported through the return value and the error message, not through the
    // exit callback.
    EXPECT_TRUE(call.exit_codes.empty());
    EXPECT_TRUE(call.said(BOOTPROG_MSG_ERROR, std::string("Command '") + row.command_text + "' failed: BUSY (11)\n"))
        << call.transcript();
}

// Names each instance after its row's name field.
INSTANTIATE_TEST_SUITE_P(BOOTPROG, ERROR_CODE, testing::ValuesIn(ERROR_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BOOTPROG, a_part_that_falls_silent_ends_the_call_with_a_time_out)
{
    // Command 7 is 'W 1073742336 4096', so the part goes silent at the write and the call times
    // out waiting for its answer.
    start_part({"--silent-at", "7"});
    const BOOTPROG_CALL call = run("WRITE", {make_image("fw.hex", "1.00", 4096)});
    EXPECT_EQ(call.result, 1);
    EXPECT_TRUE(call.said(BOOTPROG_MSG_ERROR, "Timed out waiting for the answer to 'W 1073742336 4096'\n"))
        << call.transcript();
}

TEST_F(BOOTPROG, a_part_that_starts_the_code_without_answering_go_has_still_been_programmed)
{
    // Command 11 is the Go. The write and the compare have already finished, so the call still
    // returns 0.
    start_part({"--silent-at", "11"});
    const BOOTPROG_CALL call = run("WRITEREAD", {make_image("fw.hex", "1.00", 4096), "0"});
    EXPECT_EQ(call.result, 0) << call.transcript();
    EXPECT_TRUE(call.said(BOOTPROG_MSG_INFO, "No answer to 'G 0 A': the code may already run\n"));
}

TEST_F(BOOTPROG, a_damaged_written_line_is_sent_again_at_the_parts_request)
{
    start_part({"--corrupt-line", "25"});
    const BOOTPROG_CALL call = run("WRITEREAD", {make_image("fw.hex", "1.00", 8192)});
    EXPECT_EQ(call.result, 0) << call.transcript();
    EXPECT_TRUE(call.said(BOOTPROG_MSG_INFO, "Data lines resent at the device's request\n"));
    // The resent lines do not add to the count, which stays at 8192.
    EXPECT_EQ(call.bytes, 8192);
}

TEST_F(BOOTPROG, a_damaged_read_line_is_asked_for_again)
{
    // Writing 8 KiB takes data lines 1 to 184; reading back starts at line 185.
    start_part({"--corrupt-line", "187"});
    const std::string hex = make_image("fw.hex", "1.00", 8192);
    ASSERT_EQ(run("WRITE", {hex}).result, 0);
    const BOOTPROG_CALL call = run("READ", {hex});
    EXPECT_EQ(call.result, 0) << call.transcript();
    EXPECT_TRUE(call.said(BOOTPROG_MSG_INFO, "Data lines asked for again\n"));
}

TEST_F(BOOTPROG, a_part_that_never_synchronises_ends_when_the_caller_gives_up)
{
    start_part({"--ignore-syncs", "1000000"});
    // A limit of 3 lets the caller give up on the third poll, long before the simulator's ignore
    // count runs out.
    const BOOTPROG_CALL call = run("WRITE", {make_image("fw.hex", "1.00", 4096)}, 3);
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.polls, 3);
    EXPECT_TRUE(call.said(BOOTPROG_MSG_ERROR, "Synchronization with device at port " + simulator.path() + " given up\n"))
        << call.transcript();
}

TEST_F(BOOTPROG, a_part_that_misses_the_first_question_marks_synchronises_later)
{
    // After two ignored synchronisation attempts the part answers. This takes at least three
    // polls, and no polls come after the part is identified.
    start_part({"--ignore-syncs", "2"});
    const BOOTPROG_CALL call = run("WRITE", {make_image("fw.hex", "1.00", 4096)});
    EXPECT_EQ(call.result, 0) << call.transcript();
    EXPECT_GE(call.polls, 3);
    EXPECT_EQ(call.polls_after_sync, 0);
}

} // namespace
