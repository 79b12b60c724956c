// Finding text in the console's lines and the selection's plain text: the case rule, the order
// of matches within and across lines, colour escapes and tabs, and lines leaving the ring.
#include <gtest/gtest.h>

#include <climits>

#include "app/console_search.h"
#include "app/console_selection.h"

namespace {

using DIRECTION = CONSOLE_SEARCH::DIRECTION;
// Lies past every line number and column, so a search towards older lines starts with the newest
// line's rightmost match; towards newer lines there is nothing beyond it to find.
constexpr CONSOLE_POSITION BELOW_NEWEST{INT64_MAX, INT_MAX};

// Each line gets the "\r\n" that console lines carry, so the tests also cover the line end not
// being searchable text.
LINE_RING ring_of(std::initializer_list<const char *> lines)
{
    LINE_RING ring;
    for (const char *line : lines)
        ring.add(std::string(line) + "\r\n");
    return ring;
}

struct FOUND {
    // Counted from ring.number(0), so 0 is the oldest line and the expectations do not depend on
    // absolute line numbers.
    int index; // ring index of the line, -1 for none
    int column;
};

// Every match from below the newest line up to the oldest, in the order F3 visits them.
std::vector<FOUND> walk(const LINE_RING &ring, const char *text, DIRECTION direction = DIRECTION::OLDER,
                        CONSOLE_POSITION from = BELOW_NEWEST)
{
    // A fresh search per walk, so no text or state carries over between walks.
    CONSOLE_SEARCH search;
    search.set_text(text);
    std::vector<FOUND> found;
    // Each next search starts at the previous match, so the match at the start position must be
    // skipped; otherwise the loop would return the same match forever.
    for (CONSOLE_MATCH match = search.find(ring, from, direction); match.found();
         match = search.find(ring, {match.line, match.column}, direction))
        found.push_back({static_cast<int>(match.line - ring.number(0)), match.column});
    return found;
}

// EXPECT_EQ on vectors of FOUND needs this, and PrintTo shows a failing match as {index,column}.
bool operator==(const FOUND &a, const FOUND &b)
{
    return a.index == b.index && a.column == b.column;
}

void PrintTo(const FOUND &f, std::ostream *out)
{
    *out << "{" << f.index << "," << f.column << "}";
}

TEST(ConsoleSearch, FindsEveryMatchTowardsOlderLinesThenBackTowardsNewer)
{
    LINE_RING ring = ring_of({"volt volt", "none", "VOLT? 5", "x"});
    // "VOLT" on index 2 matches the all-lowercase "volt". Within one line the walk goes right to
    // left, so column 5 comes before column 0.
    std::vector<FOUND> older = {{2, 0}, {0, 5}, {0, 0}};
    EXPECT_EQ(walk(ring, "volt"), older);
    std::vector<FOUND> newer = {{0, 5}, {2, 0}};
    // The walk starts at the oldest line's column 0, which holds a match, and that match is
    // skipped because it is the start position.
    EXPECT_EQ(walk(ring, "volt", DIRECTION::NEWER, {ring.number(0), 0}), newer);
    EXPECT_TRUE(walk(ring, "volt", DIRECTION::NEWER).empty());
}

TEST(ConsoleSearch, IgnoresCaseUnlessTheTextHoldsACapital)
{
    LINE_RING ring = ring_of({"Marker", "marker", "MARKER"});
    struct CASE {
        const char *text;
        std::vector<FOUND> found;
    };
    // "marker" finds all three lines. "Marker" and "MARK" hold capitals, so each finds only its
    // exact spelling. "ker" is lowercase and finds every line at column 3.
    for (const CASE &c : {CASE{"marker", {{2, 0}, {1, 0}, {0, 0}}}, CASE{"Marker", {{0, 0}}},
                          CASE{"MARK", {{2, 0}}}, CASE{"ker", {{2, 3}, {1, 3}, {0, 3}}}, CASE{"1.5", {}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(walk(ring, c.text), c.found);
    }
}

TEST(ConsoleSearch, MatchesTheShownTextOfLinesWithColourEscapesAndTabs)
{
    // "VOLT 5.0 V" in two colours, and a tab shown as a blank: columns count in the shown text.
    LINE_RING ring = ring_of({"\33~VOLT 5.\33!0 V", "a\tb", "abc\r"});
    // Shown text is "VOLT 5.0 V", so the match lies at column 5 of it, and the lowercase "v" still
    // finds "V".
    EXPECT_EQ(walk(ring, "5.0 v"), (std::vector<FOUND>{{0, 5}}));
    EXPECT_EQ(walk(ring, "a b"), (std::vector<FOUND>{{1, 0}}));
    // The line end is no text: nothing follows "c".
    EXPECT_TRUE(walk(ring, "c\r").empty());
    // An empty search text finds nothing, and neither does an empty ring.
    EXPECT_TRUE(walk(ring, "").empty());
    EXPECT_TRUE(walk(LINE_RING{}, "a").empty());
}

TEST(ConsoleSearch, AMatchPositionThatLeftTheRingStartsAtTheOldestLine)
{
    LINE_RING ring = ring_of({"hit"});
    CONSOLE_POSITION gone{ring.number(0) - 5, 0};
    // The start lies five lines before the oldest line, so a search towards newer lines begins at
    // that oldest line, and the match at its column 0 counts.
    EXPECT_EQ(walk(ring, "hit", DIRECTION::NEWER, gone), (std::vector<FOUND>{{0, 0}}));
    EXPECT_TRUE(walk(ring, "hit", DIRECTION::OLDER, gone).empty());
}

TEST(ConsoleSelection, CopiesPlainTextOfPartsOfLinesJoinedByLineFeeds)
{
    LINE_RING ring = ring_of({"\33!red part", "middle\twith tab", "last line"});
    CONSOLE_SELECTION selection;
    int64_t first = ring.number(0);
    // The drag runs upwards, from the last line back to the first, and the text still comes out
    // oldest line first.
    selection.start({first + 2, 4}, CONSOLE_SELECTION::UNIT::CHARACTER, "last line");
    selection.extend({first, 4}, "red part");
    // The escape is dropped and the tab becomes a blank. The first line starts at column 4, the
    // last ends before column 4, and lines join with "\n", not "\r\n".
    EXPECT_EQ(selection.text(ring), "part\nmiddle with tab\nlast");
    // Columns beyond a line's end end at its end.
    selection.start({first, 0}, CONSOLE_SELECTION::UNIT::CHARACTER, "red part");
    selection.extend({first, 300}, "red part");
    EXPECT_EQ(selection.text(ring), "red part");
    selection.extend({first, 0}, "red part");
    // Dragging back to the anchor column leaves zero characters selected.
    EXPECT_TRUE(selection.empty());
}

TEST(ConsoleSelection, WordsAndLinesGrowByTheirUnitWhileDragged)
{
    struct CASE {
        CONSOLE_SELECTION::UNIT unit;
        int column;
        const char *expected;
    };
    LINE_RING ring = ring_of({"MEAS:VOLT? +1.25E-3,OK"});
    int64_t line = ring.number(0);
    std::string_view text = "MEAS:VOLT? +1.25E-3,OK";
    // In this line the digits, sign, point and "E-" are one word, "MEAS:VOLT?" is one word, and
    // the comma at column 19 is a word of its own.
    for (const CASE &c : {CASE{CONSOLE_SELECTION::UNIT::WORD, 13, "+1.25E-3"},
                          CASE{CONSOLE_SELECTION::UNIT::WORD, 2, "MEAS:VOLT?"},
                          CASE{CONSOLE_SELECTION::UNIT::WORD, 19, ","},
                          CASE{CONSOLE_SELECTION::UNIT::LINE, 5, "MEAS:VOLT? +1.25E-3,OK"}}) {
        SCOPED_TRACE(c.column);
        CONSOLE_SELECTION selection;
        selection.start({line, c.column}, c.unit, text);
        EXPECT_EQ(selection.text(ring), c.expected);
    }
    CONSOLE_SELECTION words;
    words.start({line, 13}, CONSOLE_SELECTION::UNIT::WORD, text);
    // Dragging to "K" of "OK" reaches that word's end, and the anchor word "+1.25E-3" stays whole
    // from its start at column 11.
    words.extend({line, 21}, text);
    EXPECT_EQ(words.text(ring), "+1.25E-3,OK");
    words.extend({line, 1}, text);
    // Dragging left of the anchor runs from the start of "MEAS:VOLT?" to the anchor word's end, so
    // the anchor word is never cut.
    EXPECT_EQ(words.text(ring), "MEAS:VOLT? +1.25E-3");
}

TEST(ConsoleSelection, ShrinksAsItsLinesLeaveTheRingAndClearsWhenAllHaveLeft)
{
    LINE_RING ring;
    for (int i = 0; i < 3; ++i)
        ring.add("line " + std::to_string(i));
    CONSOLE_SELECTION selection;
    selection.start({ring.number(0), 2}, CONSOLE_SELECTION::UNIT::CHARACTER, "line 0");
    selection.extend({ring.number(1), 6}, "line 1");
    // The ring drops its oldest line once it is full.
    for (int i = 3; ring.oldest(0) == "line 0"; ++i)
        ring.add("line " + std::to_string(i));
    selection.keep_from(ring.number(0));
    EXPECT_EQ(selection.text(ring), "line 1");
    ring.add("one more");
    selection.keep_from(ring.number(0));
    EXPECT_TRUE(selection.empty());
}

} // namespace
