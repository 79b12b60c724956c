// Received lines that end at a CR, an LF or a CRLF, also when a read ends between the two,
// and the line ending chosen for what is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect/line_ending.h"
#include "connect/line_splitter.h"

namespace {

// One read as handed to feed. quiet marks a read after which, as the cases show, an unfinished
// line is given out instead of held back.
struct READ {
    std::string data;
    bool quiet;
};

struct CASE {
    const char *name;
    std::vector<READ> reads;
    std::vector<std::string> lines;
};

TEST(LineSplitter, EveryLineEndAcrossReads)
{
    const std::string long_line(600, 'x');
    // A CR at the end of one read is remembered, so an LF starting the next read, even after a
    // quiet read, completes a CRLF instead of ending an empty line. A 600-character line comes out
    // in pieces of at most 511 characters: 511 plus 89.
    const CASE cases[] = {
        {"lf", {{"a\nb\n", false}}, {"a", "b"}},
        {"cr", {{"a\rb\r", false}}, {"a", "b"}},
        {"crlf", {{"a\r\nb\r\n", false}}, {"a", "b"}},
        {"mixed", {{"a\rb\nc\r\nd\n", false}}, {"a", "b", "c", "d"}},
        {"crlf split between reads", {{"a\r", false}, {"\nb\r\n", false}}, {"a", "b"}},
        {"crlf split after a quiet read", {{"a\r", true}, {"\nb\n", false}}, {"a", "b"}},
        {"empty lines of lf and of cr stay", {{"a\n\nb\r\rc\n", false}}, {"a", "", "b", "", "c"}},
        {"lf cr is two ends", {{"a\n\rb\n", false}}, {"a", "", "b"}},
        {"line split between reads", {{"ab", false}, {"cd\r", false}}, {"abcd"}},
        {"unfinished line waits", {{"a\rbc", false}}, {"a"}},
        {"quiet gives out the unfinished line", {{"a\rbc", true}}, {"a", "bc"}},
        {"quiet read with nothing new", {{"ab", false}, {"", true}}, {"ab"}},
        {"quiet after a line end adds nothing", {{"a\r\n", true}, {"", true}}, {"a"}},
        {"lf after cr of an earlier line only", {{"a\r", false}, {"b", false}, {"\n", false}}, {"a", "b"}},
        {"long line in pieces", {{long_line + "\n", false}}, {std::string(511, 'x'), std::string(89, 'x')}},
    };
    for (const CASE &c : cases) {
        LINE_SPLITTER splitter;
        std::vector<LINE_SPLITTER::LINE> lines;
        std::string received;
        for (const READ &read : c.reads) {
            // Lines from every read are appended to the same vector, in order.
            splitter.feed(read.data, read.quiet, lines);
            received += read.data;
        }
        std::vector<std::string> texts;
        std::string raw;
        for (const LINE_SPLITTER::LINE &line : lines) {
            texts.push_back(line.text);
            raw += line.raw;
        }
        EXPECT_EQ(texts, c.lines) << c.name;
        // Whatever is still unfinished is the only part missing from the lines' raw bytes.
        EXPECT_EQ(received.substr(0, raw.size()), raw) << c.name;
    }
}

// After reset, the CR at the end of "a\r" no longer pairs with the next LF. That LF ends an empty
// line whose raw bytes are just "\n", and "old" never appears.
TEST(LineSplitter, ResetForgetsTheUnfinishedLineAndAPendingCr)
{
    LINE_SPLITTER splitter;
    std::vector<LINE_SPLITTER::LINE> lines;
    splitter.feed("a\rold", false, lines);
    splitter.reset();
    splitter.feed("\nnew\n", false, lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text + "|" + lines[1].text + "|" + lines[2].text, "a||new");
    EXPECT_EQ(lines[1].raw, "\n");
}

// An empty option is accepted and gives CRLF without counting as chosen. Names match without
// regard to case, and unknown names are refused and leave CRLF.
TEST(LineEnding, OptionNamesTheEnding)
{
    struct ENDING_CASE {
        const char *option;
        bool accepted;
        const char *text;
        bool chosen;
    } cases[] = {
        {"", true, "\r\n", false},  {"crlf", true, "\r\n", true}, {"LF", true, "\n", true},
        {"cr", true, "\r", true},   {"crl", false, "\r\n", false}, {"lfcr", false, "\r\n", false},
    };
    for (const ENDING_CASE &c : cases) {
        LINE_ENDING ending;
        EXPECT_EQ(ending.set(c.option), c.accepted) << c.option;
        EXPECT_STREQ(ending.text(), c.text) << c.option;
        EXPECT_EQ(ending.chosen(), c.chosen) << c.option;
    }
}

} // namespace
