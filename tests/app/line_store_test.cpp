// The console's store: its limit, the bytes and times kept with each line, and the hex rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/hex_dump.h"
#include "app/line_ring.h"
#include "app/terminal_console.h"

namespace {

// The capacity asked for, and the capacity the ring is expected to report.
struct CAPACITY_CASE {
    int asked;
    int kept;
};

class LineRingCapacity : public testing::TestWithParam<CAPACITY_CASE> {};

TEST_P(LineRingCapacity, IsClampedAndKeepsTheNewestLines)
{
    LINE_RING ring(GetParam().asked);
    EXPECT_EQ(ring.capacity(), GetParam().kept);
    // Adding min(kept, 1000) + 3 lines overflows every small ring by three and leaves large ones
    // partly filled: with 349, 352 lines are added and the oldest kept is "4"; with 5000, 1003 are
    // added and the oldest is "1".
    int added = std::min(GetParam().kept, 1000) + 3;
    for (int i = 1; i <= added; ++i)
        ring.add(std::to_string(i));
    int expected = std::min(GetParam().kept, added);
    ASSERT_EQ(ring.count(), expected);
    EXPECT_EQ(ring.newest(0), std::to_string(added));
    EXPECT_EQ(ring.oldest(0), std::to_string(added - expected + 1));
}

// Asked capacities below 1 become 1 and those above 1000000 become 1000000.
INSTANTIATE_TEST_SUITE_P(Limits, LineRingCapacity,
                         testing::Values(CAPACITY_CASE{349, 349}, CAPACITY_CASE{1, 1}, CAPACITY_CASE{0, 1},
                                         CAPACITY_CASE{-7, 1}, CAPACITY_CASE{5000, 5000},
                                         CAPACITY_CASE{1'000'000, 1'000'000}, CAPACITY_CASE{2'000'000, 1'000'000}));

std::string text_of(int i)
{
    // The padding is i * 37 % 600 bytes of a letter that cycles through a to z, so line lengths
    // vary from a few bytes past 600 and chunks fill at uneven points.
    return "line " + std::to_string(i) + std::string(static_cast<size_t>(i * 37 % 600), 'a' + i % 26);
}

std::string raw_of(int i)
{
    // Every third line arrives exactly as its text, the others with NUL, ESC and binary bytes.
    if (i % 3 == 0)
        return text_of(i);
    // The raw bytes start with a NUL, so they must be stored with their length rather than as a C
    // string.
    return std::string("\0\33\xFF", 3) + std::to_string(i) + "\r\n";
}

TEST(LineRing, KeepsTextTimeAndRawBytesOfEveryLineAcrossChunks)
{
    LINE_RING ring(3000);
    for (int i = 0; i < 20000; ++i)
        ring.add(text_of(i), 1000 + i, raw_of(i));
    ASSERT_EQ(ring.count(), 3000);
    for (int index = 0; index < ring.count(); ++index) {
        int i = 17000 + index;
        ASSERT_EQ(ring.oldest(index), text_of(i).substr(0, LINE_RING::MAX_LINE_BYTES)) << i;
        ASSERT_EQ(ring.raw(index), raw_of(i)) << i;
        ASSERT_EQ(ring.time_us(index), 1000 + i) << i;
    }
    // Three thousand lines of at most 640 bytes: the dropped lines' chunks went with them.
    EXPECT_LT(ring.memory_bytes(), 3000u * 700u);
    ring.set_capacity(10);
    EXPECT_EQ(ring.count(), 10);
    EXPECT_EQ(ring.oldest(0), text_of(19990));
    EXPECT_LT(ring.memory_bytes(), 200'000u);
}

TEST(LineRing, MemoryFollowsTheLinesKeptNotTheLimit)
{
    LINE_RING ring(LINE_RING::MAX_CAPACITY);
    for (int i = 0; i < 100; ++i)
        ring.add(std::string(80, 'x'));
    // 100 lines of 80 bytes stay under 100 kB even at MAX_CAPACITY, so storage is not reserved up
    // front for the limit.
    EXPECT_LT(ring.memory_bytes(), 100'000u);
}

TEST(LineRing, EmptyLinesAndOutOfRangeIndicesReadEmpty)
{
    LINE_RING ring;
    // On an empty ring, any index, including a negative one, reads as empty text, empty raw bytes
    // and NO_TIME.
    EXPECT_EQ(ring.newest(0), "");
    EXPECT_EQ(ring.raw(3), "");
    EXPECT_EQ(ring.time_us(-1), LINE_RING::NO_TIME);
    // The first line fills its chunk exactly, so the empty one after it starts at the end.
    ring.add(std::string(LINE_RING::MAX_LINE_BYTES, 'f'), 1, std::string(LINE_RING::MAX_LINE_BYTES, 'r'));
    for (int i = 0; i < 7; ++i)
        ring.add(std::string(LINE_RING::MAX_LINE_BYTES, 'g'), 1, std::string(LINE_RING::MAX_LINE_BYTES, 'h'));
    // Lines added without a time or raw bytes must still read as empty, like the one added with an
    // empty raw text.
    ring.add("");
    ring.add("", 5, "");
    EXPECT_EQ(ring.newest(0), "");
    // raw() counts from the oldest line, so count() - 1 is the newest.
    EXPECT_EQ(ring.raw(ring.count() - 1), "");
    // newest(2) steps back past the two empty lines to the last full line.
    EXPECT_EQ(ring.newest(2), std::string(LINE_RING::MAX_LINE_BYTES, 'g'));
    ring.clear();
    EXPECT_TRUE(ring.empty());
    // clear also resets the raw stream's end to 0.
    EXPECT_EQ(ring.raw_end(), 0u);
}

TEST(LineRing, RawOffsetsLocateTheLineOfEveryByte)
{
    // With capacity 3 the first line is dropped, yet later raw bytes keep their stream offsets, so
    // the oldest kept raw byte is at offset 3, not 0.
    LINE_RING ring(3);
    ring.add("a", 1, "a\r\n");  // 0..2, dropped below
    ring.add("echo");          // no raw bytes
    ring.add("bc", 1, "bc\n"); // 3..5
    ring.add("d", 1, "d\n");   // 6..7
    EXPECT_EQ(ring.raw_offset(0), 3u);
    EXPECT_EQ(ring.raw_end(), 8u);
    EXPECT_EQ(ring.line_at_raw_offset(2), -1);
    EXPECT_EQ(ring.line_at_raw_offset(3), 1);
    EXPECT_EQ(ring.line_at_raw_offset(5), 1);
    EXPECT_EQ(ring.line_at_raw_offset(7), 2);
    EXPECT_EQ(ring.line_at_raw_offset(8), -1);
}

struct HEX_CASE {
    const char *name;
    int capacity;
    std::vector<std::string> raw_lines;
    std::vector<std::string> rows;
};

class HexDump : public testing::TestWithParam<HEX_CASE> {};

TEST_P(HexDump, ShowsTheRawStreamSixteenBytesARow)
{
    LINE_RING ring(GetParam().capacity);
    // The first line has no raw bytes, so it adds nothing to the rows.
    ring.add("printed, no raw bytes");
    for (const std::string &raw : GetParam().raw_lines)
        ring.add("text", 1, raw);
    HEX_DUMP dump(ring);
    std::vector<std::string> rows;
    for (int i = 0; i < dump.row_count(); ++i)
        rows.push_back(dump.row(i));
    EXPECT_EQ(rows, GetParam().rows);
    // Asking for a row past the last one gives empty text.
    EXPECT_EQ(dump.row(dump.row_count()), "");
}

// Each row has an 8-digit hex offset, 16 bytes with a wider gap after the eighth, then printable
// characters with other bytes shown as '.'. With capacity 2 the lines "printed" and "0123456789\n"
// are dropped, so offsets 0 to 10 stay blank and "a" sits at offset 0x0B.
INSTANTIATE_TEST_SUITE_P(
    Rows, HexDump,
    testing::Values(
        HEX_CASE{"Nothing", 5, {}, {}},
        HEX_CASE{"OneLine", 5, {"*IDN?\r\n"},
                 {"00000000  2A 49 44 4E 3F 0D 0A                              *IDN?..         "}},
        HEX_CASE{"ControlAndBinaryBytesAcrossLines", 5,
                 {std::string("\0\33[1m", 5), "\x7F\x80\xFF~ \r\n", "0123456789\n"},
                 {"00000000  00 1B 5B 31 6D 7F 80 FF  7E 20 0D 0A 30 31 32 33  ..[1m...~ ..0123",
                  "00000010  34 35 36 37 38 39 0A                              456789.         "}},
        HEX_CASE{"DroppedBytesLeaveTheirPlaceBlank", 2, {"0123456789\n", "abcdefghij\n", "K\n"},
                 {"00000000                                    61 62 63 64 65             abcde",
                  "00000010  66 67 68 69 6A 0A 4B 0A                           fghij.K.        "}}),
    [](const testing::TestParamInfo<HEX_CASE> &info) { return std::string(info.param.name); });

TEST(TerminalConsoleStore, HeldLinesKeepTheirTimeAndRawBytes)
{
    TERMINAL_CONSOLE console;
    // With hold on, lines are still stored within the limit of two, so after release only "two"
    // and "three" remain; each stored text gains "\r\n", and copy_text joins them.
    console.set_capacity(2);
    console.set_hold(true);
    console.add_received_line("one", 111, "one\r\n");
    console.add_received_line("two", 222, "two\n");
    console.add_received_line("three", 333, std::string("thr\0ee\n", 7));
    console.set_hold(false);
    const LINE_RING &lines = console.lines();
    ASSERT_EQ(lines.count(), 2);
    EXPECT_EQ(lines.oldest(0), "two\r\n");
    EXPECT_EQ(lines.time_us(0), 222);
    EXPECT_EQ(lines.raw(1), std::string("thr\0ee\n", 7));
    EXPECT_EQ(console.copy_text(), "two\r\nthree\r\n");
    // An echoed command is stored with a time but no raw bytes, so the newest line's raw text is
    // empty.
    console.echo_command("*RST");
    EXPECT_NE(lines.time_us(1), LINE_RING::NO_TIME);
    EXPECT_EQ(lines.raw(1), "");
}

} // namespace
