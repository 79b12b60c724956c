// The console's text side: ring, pending text, colour escapes, hold, copy.
#include <gtest/gtest.h>

#include "app/console_text.h"
#include "app/terminal_console.h"

namespace {

using namespace console_colour;

// Copies the ring's lines oldest first, so whole contents can be compared in one EXPECT_EQ.
std::vector<std::string> lines(const LINE_RING &ring)
{
    std::vector<std::string> out;
    for (int i = 0; i < ring.count(); ++i)
        out.emplace_back(ring.oldest(i));
    return out;
}

TEST(LineRing, KeepsTheNewest349Lines)
{
    LINE_RING ring;
    for (int i = 1; i <= 350; ++i)
        ring.add(std::to_string(i));
    // The 350th line pushes out "1", so the oldest line left is "2".
    EXPECT_EQ(ring.count(), 349);
    EXPECT_EQ(ring.oldest(0), "2");
    EXPECT_EQ(ring.newest(0), "350");
    ring.clear();
    EXPECT_TRUE(ring.empty());
    // After clear the ring takes lines again from empty.
    ring.add("after");
    EXPECT_EQ(lines(ring), std::vector<std::string>{"after"});
}

TEST(TerminalConsole, PrintJoinsPendingTextAndSplitsAtNewlines)
{
    TERMINAL_CONSOLE console;
    console.print("abc");
    // Text without a newline only waits as pending and makes no line.
    EXPECT_TRUE(console.lines().empty());
    console.print("def\n");
    console.print("a\nb\n");
    console.print("%d%%  \t\ntail", 50);
    // Pending "abc" joins "def". Each "\n" ends a line stored with "\r\n", trailing blanks and
    // tabs are trimmed, and the arguments are formatted first, so "%%" becomes "%".
    EXPECT_EQ(lines(console.lines()), (std::vector<std::string>{"abcdef\r\n", "a\r\n", "b\r\n", "50%\r\n"}));
    EXPECT_EQ(console.pending(), "tail");
}

TEST(TerminalConsole, PendingOverflowDropsPendingAndTheNewText)
{
    TERMINAL_CONSOLE console;
    std::string chunk(511, 'x');
    for (int i = 0; i < 32; ++i) // 32 x 511 = 16352 characters wait
        console.print_text(chunk);
    // 32 chunks of 511 bytes still fit as pending text.
    EXPECT_EQ(console.pending().size(), 16352u);
    console.print_text(chunk); // would reach 16863: everything goes
    // One more chunk would make 16863 bytes, so the pending text and the new chunk are both
    // discarded.
    EXPECT_TRUE(console.pending().empty());
    console.print("next\n");
    // After the overflow the console keeps working with nothing left over.
    EXPECT_EQ(lines(console.lines()), std::vector<std::string>{"next\r\n"});
}

TEST(TerminalConsole, ReceivedLinesAreCutAndTrimmedAndEchoesAreGrey)
{
    TERMINAL_CONSOLE console;
    console.add_received_line(std::string(600, 'r'));
    console.add_received_line("value 1  \t");
    console.add_received_line("");
    console.echo_command("*IDN?");
    std::vector<std::string> shown = lines(console.lines());
    ASSERT_EQ(shown.size(), 4u);
    // A 600-byte line is cut to 509 bytes, so with "\r\n" it is 511 bytes long.
    EXPECT_EQ(shown[0], std::string(509, 'r') + "\r\n");
    EXPECT_EQ(shown[1], "value 1\r\n");
    // An empty received line is kept as a line end of its own.
    EXPECT_EQ(shown[2], "\r\n");
    // The echo gets the "\33&" prefix, the escape that console_segments shows as GREY.
    EXPECT_EQ(shown[3], "\33&*IDN?\r\n");
}

TEST(TerminalConsole, HeldLinesFollowTheShownOnesWhenTheDragEnds)
{
    TERMINAL_CONSOLE console;
    console.add_received_line("before");
    console.set_hold(true);
    console.add_received_line("held 1");
    console.print("printed\n"); // the program's own text is never held
    console.add_received_line("held 2");
    // Only received lines wait while held; printed text goes straight to the shown ring.
    EXPECT_EQ(lines(console.lines()), (std::vector<std::string>{"before\r\n", "printed\r\n"}));
    // Holding again while already held neither loses nor repeats the waiting lines.
    console.set_hold(true);
    console.set_hold(false);
    // On release the held lines follow the shown ones, in the order they arrived.
    EXPECT_EQ(lines(console.lines()),
              (std::vector<std::string>{"before\r\n", "printed\r\n", "held 1\r\n", "held 2\r\n"}));
    EXPECT_TRUE(console.held_lines().empty());
}

TEST(TerminalConsole, CopyIsLiteralAndClearEmptiesBothRings)
{
    TERMINAL_CONSOLE console;
    EXPECT_EQ(console.copy_text(), "");
    console.add_received_line("50%d done");
    console.add_received_line("\33~warn");
    // Copy returns the stored bytes unformatted: "%d" stays as it is, the escapes stay, and each
    // line keeps its "\r\n".
    EXPECT_EQ(console.copy_text(), "50%d done\r\n\33~warn\r\n");
    console.set_hold(true);
    console.add_received_line("held");
    console.clear();
    EXPECT_TRUE(console.lines().empty());
    EXPECT_TRUE(console.held_lines().empty());

    console.set_hold(false);
    for (int i = 0; i < 400; ++i)
        console.add_received_line(std::string(600, 'z'));
    // The ring keeps 349 of the 400 lines, each cut to 509 bytes plus "\r\n", so the copy is 349 ×
    // 511 bytes.
    EXPECT_EQ(console.copy_text().size(), 349u * 511u); // a full console always fits
}

struct SEGMENT_CASE {
    const char *line;
    std::vector<CONSOLE_SEGMENT> segments;
};

class ConsoleEscapes : public testing::TestWithParam<SEGMENT_CASE> {};

TEST_P(ConsoleEscapes, ColourTheRestOfTheLine)
{
    EXPECT_EQ(console_segments(GetParam().line), GetParam().segments);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ConsoleEscapes,
    testing::Values(SEGMENT_CASE{"plain\r\n", {{"plain\r\n", WHITE}}},
                    SEGMENT_CASE{"$GPGGA,1\r\n", {{"$GPGGA,1\r\n", GREEN}}},
                    SEGMENT_CASE{"ok \33~bad", {{"ok ", WHITE}, {"bad", YELLOW}}},
                    SEGMENT_CASE{"\33!r\33#b\33$g\33&y\33.w", {{"r", RED}, {"b", LIGHT_BLUE}, {"g", GREEN}, {"y", GREY}, {"w", WHITE}}},
                    SEGMENT_CASE{"a\33xb\33~c", {{"a\33xb\33~c", WHITE}}},
                    SEGMENT_CASE{"end\33", {{"end\33", WHITE}}},
                    SEGMENT_CASE{"end\33~", {{"end", WHITE}}},
                    SEGMENT_CASE{"$\33&grey", {{"$", GREEN}, {"grey", GREY}}},
                    SEGMENT_CASE{"a\tb", {{"a b", WHITE}}},
                    SEGMENT_CASE{"", {}}));

TEST(ConsoleEscapes, OnlyThe511FirstBytesAreShown)
{
    std::vector<CONSOLE_SEGMENT> segments = console_segments(std::string(600, 'q'));
    ASSERT_EQ(segments.size(), 1u);
    // Of a 600-byte line only the first 511 bytes become segment text.
    EXPECT_EQ(segments[0].text.size(), 511u);
}

} // namespace
