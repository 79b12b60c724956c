// Which commands wait for "*OPC?", what completes the wait, and how played lines read.
#include <gtest/gtest.h>

#include "app/command_rules.h"

namespace {

// A typed command, whether a wait was asked for, the text expected on the wire, and whether the
// sender waits for "*OPC?".
struct COMMAND_CASE {
    const char *text;
    bool wait_requested;
    const char *sent;
    bool waits;
};

class CommandToSend : public testing::TestWithParam<COMMAND_CASE> {};

TEST_P(CommandToSend, NoWaitRules)
{
    COMMAND_TO_SEND command = command_to_send(GetParam().text, GetParam().wait_requested);
    EXPECT_EQ(command.text, GetParam().sent);
    EXPECT_EQ(command.wait, GetParam().waits);
}

// The rows show the rules. A trailing '@' is stripped and turns the wait off, and a lone "@" sends
// empty text. A leading '!' is sent as it stands without a wait. SYST:CPURESET, debug output and
// gps:pass never wait, in either case, yet "syst:cpureset now" does wait.
INSTANTIATE_TEST_SUITE_P(Rules, CommandToSend,
                         testing::Values(COMMAND_CASE{"*RST", true, "*RST", true},
                                         COMMAND_CASE{"*RST", false, "*RST", false},
                                         COMMAND_CASE{"SYST:ISP@", true, "SYST:ISP", false},
                                         COMMAND_CASE{"!raw text", true, "!raw text", false},
                                         COMMAND_CASE{"SYST:CPURESET", true, "SYST:CPURESET", false},
                                         COMMAND_CASE{"syst:dbgm:dbgout OFF", true, "syst:dbgm:dbgout OFF", false},
                                         COMMAND_CASE{"gps:pass stl", true, "gps:pass stl", false},
                                         COMMAND_CASE{"syst:cpureset now", true, "syst:cpureset now", true},
                                         COMMAND_CASE{"@", true, "", false}));

// Only a bare "1" or "1" after "scpi > " with its space counts; "11", "0" and "scpi >1" do not.
TEST(OpcAnswer, BareOrBehindThePrompt)
{
    EXPECT_TRUE(is_opc_answer("1"));
    EXPECT_TRUE(is_opc_answer("scpi > 1"));
    EXPECT_FALSE(is_opc_answer("0"));
    EXPECT_FALSE(is_opc_answer("11"));
    EXPECT_FALSE(is_opc_answer("scpi >1"));
    EXPECT_FALSE(is_opc_answer(""));
}

// Blank lines and ';' comments are skipped, and "wait N" gives N milliseconds. Any other line is a
// command with its surrounding whitespace and newline trimmed, so "waiting" is sent as a command.
TEST(PlayedLine, SkipsWaitsAndCommands)
{
    EXPECT_EQ(read_played_line("   ").kind, PLAYED_LINE_KIND::SKIP);
    EXPECT_EQ(read_played_line("  ; comment").kind, PLAYED_LINE_KIND::SKIP);
    PLAYED_LINE wait = read_played_line("wait 500\n");
    EXPECT_EQ(wait.kind, PLAYED_LINE_KIND::WAIT);
    EXPECT_EQ(wait.milliseconds, 500);
    PLAYED_LINE command = read_played_line("\t*RST  \n");
    EXPECT_EQ(command.kind, PLAYED_LINE_KIND::SEND);
    EXPECT_EQ(command.command, "*RST");
    EXPECT_EQ(read_played_line("waiting").kind, PLAYED_LINE_KIND::SEND);
}

// $TOD is found in either case; it and everything after it become the decimal seconds passed in.
TEST(TimeOfDay, ReplacesTheMarkerAndEverythingAfterIt)
{
    EXPECT_EQ(with_time_of_day("time:set $TOD extra", 1700000000u), "time:set 1700000000");
    EXPECT_EQ(with_time_of_day("t $tod", 5u), "t 5");
    EXPECT_EQ(with_time_of_day("no marker", 5u), "no marker");
}

} // namespace
