// The argument grammar and its usage messages, through the exported call.
#include <gtest/gtest.h>

#include "tests/serflash/serflash_messages.h"

namespace {

// A port path that does not exist, so opening it fails with 'No such file or directory' once the
// grammar has passed.
const std::string MISSING_PORT = "/dev/serflash-test-no-such-port";
const SERFLASH_MESSAGE NO_SUCH_PORT = error_line("Reason: No such file or directory\n");

struct GRAMMAR_CASE {
    const char *name;
    std::vector<std::string> arguments;
    std::vector<SERFLASH_MESSAGE> expected; // after the version line
};

// The two lines that each rejected speed produces, whatever the command.
const SERFLASH_MESSAGE SPEED_LINES[2] = {
    error_line("Wrong COM port speed....\n"),
    error_line("Supported speeds: 9600, 14400, 19200, 38400, 57600, 115200, 230400, 460800, 921600\n")};

std::vector<GRAMMAR_CASE> grammar_cases()
{
    // Each argument is over its limit: port 300 > 254, speed 6 + 26 = 32 > 31, command 23 + 105 =
    // 128 > 127 and path 5 + 260 + 4 = 269 > 259. The messages quote the whole argument.
    const std::string long_port(300, 'p');
    const std::string long_speed = "115200" + std::string(26, '0');
    const std::string long_command = "WRITE,NOPAUSE,MASSERASE" + std::string(105, ',');
    const std::string long_path = "/tmp/" + std::string(260, 'f') + ".hex";
    // The rows fix the order of the checks. Options come before the command name, an address
    // before any port is opened, and the speed before the file is read. 115201 shows the speed
    // must be in the list, a bare port name is opened under /dev, and empty options in
    // 'erase,,masserase,' are skipped.
    return {
        {"no_arguments", {}, {error_line("No input argument supplied\n"), USAGE_LINE}},
        {"one_argument", {"ttyUSB0"}, {error_line("Wrong number of input arguments\n"), USAGE_LINE}},
        {"two_arguments", {"ttyUSB0", "115200"}, {error_line("Wrong number of input arguments\n"), USAGE_LINE}},
        {"unknown_option", {"ttyUSB0", "115200", "WRITE,FAST"}, {error_line("Unknown command option 'FAST'\n")}},
        {"option_checked_before_command", {"ttyUSB0", "115200", "flash,nopause,fast"},
         {error_line("Unknown command option 'FAST'\n")}},
        {"address_checked_for_erase", {"ttyUSB0", "115200", "ERASE", "x", "xyz"},
         {error_line("'xyz' not a valid hexadecimal address\n")}},
        {"address_checked_for_send", {"ttyUSB0", "115200", "SEND", "x", "zz"},
         {error_line("'zz' not a valid hexadecimal address\n")}},
        {"speed_one_above_supported", {"ttyUSB0", "115201", "ERASE"}, {SPEED_LINES[0], SPEED_LINES[1]}},
        {"speed_not_a_number", {"ttyUSB0", "fast", "SEND", "*IDN?"}, {SPEED_LINES[0], SPEED_LINES[1]}},
        {"speed_checked_for_write", {"ttyUSB0", "0", "WRITE", "missing.hex"}, {SPEED_LINES[0], SPEED_LINES[1]}},
        {"invalid_command", {"ttyUSB0", "115200", "FLASH"}, {error_line("Invalid command\n")}},
        {"write_without_file", {"ttyUSB0", "115200", "write"},
         {error_line("Wrong number of input arguments for WRITE/READ/WRITEREAD command\n"), USAGE_LINE}},
        {"read_without_file", {"ttyUSB0", "115200", "READ"},
         {error_line("Wrong number of input arguments for WRITE/READ/WRITEREAD command\n"), USAGE_LINE}},
        {"send_without_text", {"ttyUSB0", "115200", "SEND"},
         {error_line("Wrong number of input arguments for SEND command\n"), USAGE_LINE}},
        {"port_name_too_long", {long_port, "115200", "ERASE"},
         {error_line("Argument 1 '" + long_port + "' is too long (at most 254 characters)\n"), USAGE_LINE}},
        {"speed_too_long", {"ttyUSB0", long_speed, "ERASE"},
         {error_line("Argument 2 '" + long_speed + "' is too long (at most 31 characters)\n"), USAGE_LINE}},
        {"command_too_long", {"ttyUSB0", "115200", long_command},
         {error_line("Argument 3 '" + long_command + "' is too long (at most 127 characters)\n"), USAGE_LINE}},
        {"file_path_too_long", {"ttyUSB0", "115200", "WRITE", long_path},
         {error_line("Argument 4 '" + long_path + "' is too long (at most 259 characters)\n"), USAGE_LINE}},
        {"erase_port_missing", {MISSING_PORT, "14400", "erase,,masserase,"},
         {error_line("\nPort '" + MISSING_PORT + "' can't be opened\n\n"), NO_SUCH_PORT}},
        {"send_port_missing", {MISSING_PORT, "9600", "send", "*IDN?"},
         {error_line("\nCould not open " + MISSING_PORT + "\n\n"), NO_SUCH_PORT}},
        {"port_name_becomes_dev_path", {"serflash-test-no-such-port", "921600", "ERASE"},
         {error_line("\nPort '" + MISSING_PORT + "' can't be opened\n\n"), NO_SUCH_PORT}},
        {"dump_without_file", {"ttyUSB0", "115200", "Dump"},
         {error_line("Wrong number of input arguments for DUMP command\n"), USAGE_LINE}},
        {"dump_range_not_hexadecimal", {"ttyUSB0", "115200", "DUMP", "out.hex,xyz"},
         {error_line("'out.hex,xyz' is not a valid DUMP argument: <file>[,<start hex>[,<length hex>]]\n")}},
        {"dump_length_not_hexadecimal", {"ttyUSB0", "115200", "DUMP", "out.hex,8000000,"},
         {error_line("'out.hex,8000000,' is not a valid DUMP argument: <file>[,<start hex>[,<length hex>]]\n")}},
        {"dump_without_a_name", {"ttyUSB0", "115200", "DUMP", ",8000000"},
         {error_line("',8000000' is not a valid DUMP argument: <file>[,<start hex>[,<length hex>]]\n")}},
        {"bad_line_sequence", {"ttyUSB0", "115200", "WRITE,ENTER=DTR/CTS", "x.hex"},
         {error_line("Invalid DTR/RTS sequence 'ENTER=DTR/CTS'\n")}},
        {"line_named_twice_in_a_step", {"ttyUSB0", "115200", "ERASE,EXIT=DTR+-DTR"},
         {error_line("Invalid DTR/RTS sequence 'EXIT=DTR+-DTR'\n")}},
        {"empty_line_sequence", {"ttyUSB0", "115200", "ERASE,ENTER="}, {error_line("Invalid DTR/RTS sequence 'ENTER='\n")}},
    };
}

// Parameterised over grammar_cases(); no simulator is started, so every row fails in the grammar
// or at opening the port.
class GRAMMAR : public testing::TestWithParam<GRAMMAR_CASE> {};

TEST_P(GRAMMAR, reports_the_usage_error_and_takes_the_exit_path)
{
    const GRAMMAR_CASE &row = GetParam();
    const SERFLASH_CALL call = call_serflash(row.arguments);
    // Stops before front() is taken on an empty list.
    ASSERT_FALSE(call.messages.empty());
    // The version line always comes first; row.expected lists what narration() returns after it.
    EXPECT_EQ(call.messages.front(), VERSION_LINE);
    EXPECT_EQ(call.narration(), row.expected);
    EXPECT_EQ(call.result, 1);
    // Every usage error calls the exit path once with code 1, and the call still returns 1.
    EXPECT_EQ(call.exit_codes, std::vector<int>{1});
}

INSTANTIATE_TEST_SUITE_P(table, GRAMMAR, testing::ValuesIn(grammar_cases()),
                         [](const testing::TestParamInfo<GRAMMAR_CASE> &info) { return info.param.name; });

TEST(GRAMMAR_CALL, argument_count_zero_is_a_wrong_count)
{
    // A count of zero with no vector reports a wrong count, not the 'No input argument supplied'
    // of the empty table row.
    const SERFLASH_CALL call = call_serflash_raw(0, nullptr);
    EXPECT_EQ(call.narration(),
              (std::vector<SERFLASH_MESSAGE>{error_line("Wrong number of input arguments\n"), USAGE_LINE}));
    EXPECT_EQ(call.exit_codes, std::vector<int>{1});
}

TEST(GRAMMAR_CALL, missing_vector_entries_read_as_empty_text)
{
    // A count of 4 passes the count check and the null entries read as empty; the empty command is
    // reported and nothing is said about the empty speed.
    const char *argv[] = {"serflash", nullptr, nullptr, nullptr};
    const SERFLASH_CALL call = call_serflash_raw(4, argv);
    EXPECT_EQ(call.narration(), (std::vector<SERFLASH_MESSAGE>{error_line("Invalid command\n")}));
    EXPECT_EQ(call.result, 1);
}

// The summary shows the options and the start address as the grammar read them; the load then
// succeeds and the missing port ends the call.
struct SUMMARY_CASE {
    // Suffix of the generated test name.
    const char *name;
    std::vector<std::string> arguments;
    std::vector<std::string> expected_tail; // level-2 summary lines after the bank line
};

std::vector<SUMMARY_CASE> summary_cases()
{
    // bank0_small.hex loads 1024 bytes at 0x08000000, the bank line that every row expects.
    const std::string file = serflash_data("bank0_small.hex");
    // Commands and options match in any case. A start address prints as 0x and eight digits
    // whatever its spelling, FFFFFFFF prints no start line, MASSERASE turns the erase line into
    // 'full chip', and READ prints no erase line.
    return {
        {"lower_case_command_with_both_options", {MISSING_PORT, "115200", "writeread,nopause,masserase", file},
         {"  Erase: full chip\n", "\n"}},
        {"added_options_in_any_case",
         {MISSING_PORT, "115200", "write,resume,enter=-rts+dtr/-dtr,exit=rts+dtr/-dtr", file},
         {"  Erase: written sectors only\n", "\n"}},
        {"address_with_prefix", {MISSING_PORT, "115200", "WRITE", file, "0x08000000"},
         {"  Erase: written sectors only\n", "  Start: 0x08000000\n", "\n"}},
        {"address_with_leading_zero", {MISSING_PORT, "115200", "WRITE", file, "08000000"},
         {"  Erase: written sectors only\n", "  Start: 0x08000000\n", "\n"}},
        {"address_without_leading_zero", {MISSING_PORT, "115200", "Write", file, "8000000"},
         {"  Erase: written sectors only\n", "  Start: 0x08000000\n", "\n"}},
        {"all_ones_means_no_start", {MISSING_PORT, "115200", "WRITE", file, "FFFFFFFF"},
         {"  Erase: written sectors only\n", "\n"}},
        {"read_has_no_erase_line", {MISSING_PORT, "115200", "READ", file, "8000100"}, {"  Start: 0x08000100\n", "\n"}},
    };
}

class SUMMARY : public testing::TestWithParam<SUMMARY_CASE> {};

TEST_P(SUMMARY, shows_what_the_grammar_read)
{
    const SUMMARY_CASE &row = GetParam();
    const SERFLASH_CALL call = call_serflash(row.arguments);
    // The summary opens with a blank line; the file name and its time come as two messages, with
    // the time shown as '(TIME)'.
    std::vector<SERFLASH_MESSAGE> expected = {
        info_line("\n"),
        info_line("   File: " + row.arguments[3] + " "),
        info_line("(TIME)\n"),
        info_line("   Port: " + MISSING_PORT + "\n"),
        info_line("   Baud: 115200\n"),
        info_line(" Bank 0: 1024 bytes at 0x08000000\n"),
    };
    for (const std::string &line : row.expected_tail)
        expected.push_back(info_line(line));
    // The file loads and the summary prints before the port is opened, so the open failure ends
    // the call.
    expected.push_back(error_line("\nCould not open " + MISSING_PORT + "\n\n"));
    expected.push_back(NO_SUCH_PORT);
    EXPECT_EQ(call.narration(), expected);
    EXPECT_EQ(call.result, 1);
    // The failed open on this path also calls the exit path once with code 1.
    EXPECT_EQ(call.exit_codes, std::vector<int>{1});
}

INSTANTIATE_TEST_SUITE_P(table, SUMMARY, testing::ValuesIn(summary_cases()),
                         [](const testing::TestParamInfo<SUMMARY_CASE> &info) { return info.param.name; });

} // namespace
