/*
 * Drives one INPUT_LINE through the ControlsTest helpers and checks what it ends up with. Each
 * test focuses the field through the core, feeds it characters, virtual keys or mouse messages,
 * then redraws it onto the shared surface. It then checks the buffer, cursor, flags, history,
 * clipboard, choice list, blink state, colours or preferred sizes. Several effects, such as the
 * list opening, a wheel step landing or the cursor blinking, are only read after a draw(). The
 * fixture swaps in a hand-stepped clock so blink times are exact, and clears the focus before the
 * base teardown.
 */
#include "framework/input_line.h"

#include <string>

#include "controls_fixture.h"
#include "util/apphelp.h"
#include "util/ustimer.h"

using BV::INPUT_LINE;

namespace {

// A clock the test steps by hand.
class STEPPED_TIMER : public USTIMER {
public:
    // Time stands still until a test adds to now_us, which starts at one second.
    int64_t now() override { return now_us; }
    int64_t now_us = 1'000'000;
};

class InputLine : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // This needs core, so it comes after the base SetUp.
        core->set_timer(&timer);
        line.set_font(&font);
        // The second argument is the history depth, as the history tests below show; 4 keeps three
        // entries.
        line.set_capacity(32, 4);
    }
    void TearDown() override {
        core->set_focus(nullptr);
        ControlsTest::TearDown();
    }
    // The fourth argument is the right edge of the input rectangle: drawing another field with 109
    // gives input.x2 == 109 below.
    void draw() { line.draw(surface, 10, 10, 209, INT_MAX); }
    void focus() {
        core->set_focus(&line);
        // Drawing right after focusing fills in the rectangles that the mouse tests read.
        draw();
    }
    void type(const char *text) {
        for (const char *p = text; *p != 0; ++p) {
            send_char(line, static_cast<unsigned char>(*p));
        }
    }
    std::string text() const { return line.text_buffer(); }

    STEPPED_TIMER timer;
    INPUT_LINE line;
};

}  // namespace

TEST_F(InputLine, FiltersDecideWhatMayBeTyped) {
    struct ROW {
        uint32_t flags;
        const char *typed;
        const char *expected;
    };
    // IF_INTEGER drops the 'e', IF_UNSIGNED drops '-' and '+', IF_UPPER upper-cases, and with no
    // flags tab and DEL are dropped.
    const ROW rows[] = {
        {BV::IF_INTEGER, "1e3", "13"},
        {BV::IF_REAL, "1e3", "1e3"},
        {BV::IF_REAL | BV::IF_UPPER, "1e3", "1E3"},
        {BV::IF_REAL, "-1.5E+2x", "-1.5E+2"},
        {BV::IF_INTEGER | BV::IF_UNSIGNED, "-12+", "12"},
        {BV::IF_UPPER, "abc:1", "ABC:1"},
        {0, "a\tb\x7f", "ab"},
    };
    for (const ROW &row : rows) {
        // Each row starts from an empty field so the typed text does not pile up.
        line.clear();
        line.set_flags(row.flags);
        focus();
        type(row.typed);
        EXPECT_EQ(text(), row.expected) << row.typed;
    }
}

TEST_F(InputLine, KeysOnlyReachAFocusedEditableField) {
    // send_char reports whether the field took the character.
    EXPECT_FALSE(send_char(line, 'a'));  // no focus yet
    focus();
    EXPECT_TRUE(send_char(line, 'a'));
    EXPECT_FALSE(send_char(line, 'b', false, true));  // Alt
    EXPECT_FALSE(send_char(line, 27));
    // A choice-only field refuses typing even while it is marked as focused.
    line.set_flags(BV::IF_CHOICE_ONLY | BV::IF_FOCUSED);
    EXPECT_FALSE(send_char(line, 'c'));
    line.set_flags(0);
    line.disable_now();
    EXPECT_FALSE(send_char(line, 'd'));
    EXPECT_FALSE(send_vk(line, OSW::VK_HOME));
    EXPECT_EQ(text(), "a");
    line.enable_now();
    // A display-only field drops IF_FOCUSED on its next draw.
    line.set_flags(BV::IF_DISPLAY);
    draw();
    EXPECT_FALSE(line.flags() & BV::IF_FOCUSED);
}

// A capacity of 8 keeps seven characters: the eighth and ninth are dropped, and set_text cuts to
// seven as well.
TEST_F(InputLine, ACapacityOfEightHoldsSevenCharacters) {
    line.set_capacity(8, 0);
    focus();
    type("123456789");
    EXPECT_EQ(text(), "1234567");
    send_vk(line, OSW::VK_HOME);
    type("x");  // insert mode: no room
    EXPECT_EQ(text(), "1234567");
    // Insert switches to overwrite, so "xy" replaces '1' and '2'.
    send_vk(line, OSW::VK_INSERT);
    type("xy");
    EXPECT_EQ(text(), "xy34567");
    line.set_text("abcdefghijk");
    EXPECT_EQ(text(), "abcdefg");
}

TEST_F(InputLine, EditingKeysMoveAndDelete) {
    focus();
    type("hello");
    send_vk(line, OSW::VK_LEFT);
    send_vk(line, OSW::VK_LEFT);
    // After two Lefts the cursor is at 3, so Backspace removes the 'l' at index 2 and leaves the
    // cursor at 2.
    send_char(line, 8);  // Backspace
    EXPECT_EQ(text(), "helo");
    EXPECT_EQ(line.cursor(), 2);
    send_vk(line, OSW::VK_DELETE);
    EXPECT_EQ(text(), "heo");
    send_vk(line, OSW::VK_END);
    EXPECT_EQ(line.cursor(), 3);
    // Right at the end of the text leaves the cursor where it is.
    send_vk(line, OSW::VK_RIGHT);
    EXPECT_EQ(line.cursor(), 3);
    send_vk(line, OSW::VK_HOME);
    send_char(line, 8);  // nothing before the cursor
    EXPECT_EQ(text(), "heo");
    send_vk(line, OSW::VK_INSERT);
    send_vk(line, OSW::VK_END);
    send_char(line, 8);  // overwrite mode blanks instead of closing the gap
    EXPECT_EQ(text(), "he ");
    // poll_enter and poll_changed each report once, then clear.
    EXPECT_FALSE(line.poll_enter());
    send_char(line, 13);
    EXPECT_TRUE(line.poll_enter());
    EXPECT_FALSE(line.poll_enter());
    EXPECT_TRUE(line.poll_changed(true));
    EXPECT_FALSE(line.poll_changed(true));
}

// History is read newest first from index 1; with depth 4, "A" is pushed out and history(4) is
// null.
TEST_F(InputLine, HistoryOfDepthFourKeepsTheThreeNewest) {
    for (const char *entry : {"A", "B", "C", "D"}) {
        EXPECT_TRUE(line.add_history(entry));
    }
    EXPECT_FALSE(line.add_history("D"));  // the same text twice in a row is stored once
    EXPECT_STREQ(line.history(1), "D");
    EXPECT_STREQ(line.history(3), "B");
    EXPECT_EQ(line.history(4), nullptr);
    focus();
    // Up walks back and stops at the oldest entry, with the cursor at the end each time; Down
    // walks forward past the newest entry to an empty line and stays there.
    const char *up[] = {"D", "C", "B", "B"};
    for (const char *expected : up) {
        send_vk(line, OSW::VK_UP);
        EXPECT_EQ(text(), expected);
        EXPECT_EQ(line.cursor(), static_cast<int>(text().size()));
    }
    const char *down[] = {"C", "D", "", ""};
    for (const char *expected : down) {
        send_vk(line, OSW::VK_DOWN);
        EXPECT_EQ(text(), expected);
    }
    INPUT_LINE plain;
    plain.set_capacity(16, 0);
    // Depth 0 stores nothing and reports false; depth 1 reports true, yet history(1) is null.
    EXPECT_FALSE(plain.add_history("x"));
    plain.set_capacity(16, 1);
    EXPECT_TRUE(plain.add_history("x"));
    EXPECT_EQ(plain.history(1), nullptr);  // a ring of one keeps nothing
}

TEST_F(InputLine, CtrlZSwapsWithTheTextOfTheMomentOfFocus) {
    line.set_text("start");
    focus();
    send_vk(line, OSW::VK_END);
    type("xy");
    // The third argument marks Ctrl; Ctrl+Z swaps the text with what the field held when it was
    // focused, so a second press brings the edit back.
    send_char(line, 'Z', true);
    EXPECT_EQ(text(), "start");
    send_char(line, 'Z', true);
    EXPECT_EQ(text(), "startxy");
}

TEST_F(InputLine, TheClipboardKeysSayWhatTheyDid) {
    focus();
    ASSERT_TRUE(copy_to_clipboard("keep"));
    send_char(line, 'C', true);
    // Copying from an empty field raises an alert and leaves the clipboard as it was; a successful
    // copy or cut writes the status text instead.
    EXPECT_EQ(core->status_line().alert_text(), "Field is empty -- no text to copy");
    EXPECT_STREQ(paste_from_clipboard(64).get(), "keep");
    send_char(line, 'X', true);
    EXPECT_EQ(core->status_line().alert_text(), "Field is empty -- no text to cut");

    type("abcdef");
    send_char(line, 'C', true);
    EXPECT_EQ(core->status_line().status_text(), "Text copied to clipboard");
    EXPECT_STREQ(paste_from_clipboard(64).get(), "abcdef");
    line.set_flags(line.flags() | BV::IF_INTEGER);
    ASSERT_TRUE(copy_to_clipboard("12ab34"));
    // Ctrl+A selects everything, so the paste of "12ab34" replaces it and the integer filter
    // leaves "1234".
    send_char(line, 'A', true);
    send_char(line, 'V', true);  // replaces the selection, through the filter
    EXPECT_EQ(text(), "1234");
    send_char(line, 'A', true);
    send_char(line, 'X', true);
    EXPECT_EQ(core->status_line().status_text(), "Text cut to clipboard");
    EXPECT_EQ(text(), "");
    EXPECT_STREQ(paste_from_clipboard(64).get(), "1234");
}

TEST_F(InputLine, ChoicesAreWalkedWithoutWrapping) {
    const char *labels[] = {"9600", "19200", "115200"};
    line.set_choices(labels, nullptr, 3);
    line.select_choice(0);
    focus();
    send_vk(line, OSW::VK_UP);
    EXPECT_EQ(text(), "9600");
    send_vk(line, OSW::VK_DOWN);
    send_vk(line, OSW::VK_DOWN);
    send_vk(line, OSW::VK_DOWN);
    EXPECT_EQ(text(), "115200");
    EXPECT_EQ(line.choice_index(-1), 2);
    line.select_choice_text("19200", 0);
    EXPECT_EQ(line.choice_index(-1), 1);
    // With an unmatched label the field shows the first choice.
    line.select_choice_text("nothing like it", 0);
    EXPECT_EQ(text(), "9600");
    EXPECT_STREQ(line.text(), "9600");
}

TEST_F(InputLine, TheArrowOpensTheListAndTheWheelStepsThroughTheChoices) {
    const char *labels[] = {"Off", "Slow", "Fast"};
    line.set_choices(labels, nullptr, 3);
    line.select_choice(1);
    focus();
    // Two pixels inside the right edge of the input rectangle, where the arrow is hit.
    const int arrow_x = line.input.x2 - 2;
    const int middle_y = (line.input.y1 + line.input.y2) / 2;
    EXPECT_TRUE(click(line, arrow_x, middle_y));
    draw();
    EXPECT_TRUE(line.list_open());
    // A -120 delta moves to the next choice. At the last choice it stays, and a +240 delta moves
    // only one choice back, from Fast to Slow.
    EXPECT_TRUE(send_mouse(line, MSG_WHEEL, line.input.x1 + 5, middle_y, -120));
    draw();  // a wheel step selects the next choice and closes the list
    EXPECT_EQ(text(), "Fast");
    EXPECT_FALSE(line.list_open());
    send_mouse(line, MSG_WHEEL, line.input.x1 + 5, middle_y, -120);
    draw();
    EXPECT_EQ(text(), "Fast");
    send_mouse(line, MSG_WHEEL, line.input.x1 + 5, middle_y, 240);
    draw();
    EXPECT_EQ(text(), "Slow");
}

TEST_F(InputLine, AReleaseInTheFieldPutsTheCursorInTheCellUnderTheMouse) {
    focus();
    type("abcdef");
    // A cell is taken as the font's nominal size minus 2. The point is two cells and 2 pixels in,
    // giving cursor 2; a release 15 cells in, past the six characters, puts it at 6.
    const int cell = font.nominal_size() - 2;
    click(line, line.input.x1 + 2 * cell + 2, line.input.y1 + 3);
    release(line, line.input.x1 + 2 * cell + 2, line.input.y1 + 3);
    draw();
    EXPECT_EQ(line.cursor(), 2);
    release(line, line.input.x1 + 15 * cell, line.input.y1 + 3);
    draw();
    EXPECT_EQ(line.cursor(), 6);
}

TEST_F(InputLine, TheCursorBlinksOncePerSecondAndShowsAfterEveryMove) {
    // Focus is at 1.0 s; the cursor is dark at 1.2 s, lit at 1.7 s and dark at 2.2 s. After a move
    // it shows once, and the next draw at the same time is dark.
    focus();  // focus at t = 1 s
    timer.now_us += 200'000;
    draw();
    EXPECT_FALSE(line.cursor_shown());
    timer.now_us += 500'000;
    draw();
    EXPECT_TRUE(line.cursor_shown());
    timer.now_us += 500'000;  // 1.2 s after the focus: dark again
    draw();
    EXPECT_FALSE(line.cursor_shown());
    type("a");
    draw();
    EXPECT_TRUE(line.cursor_shown());  // it moved
    draw();
    EXPECT_FALSE(line.cursor_shown());
}

TEST_F(InputLine, SchemesColourTheBackgroundByFocusAndState) {
    line.set_flags(BV::IF_BACKGROUND);
    draw();
    // (11, 11) is just inside the corner drawn at (10, 10).
    EXPECT_EQ(pixel(11, 11), 0xFF001A3Cu);
    focus();
    EXPECT_EQ(pixel(11, 11), 0xFF0071E1u);
    line.set_scheme(0);
    draw();
    EXPECT_EQ(pixel(11, 11), 0xFF960000u);
    line.set_scheme(1);
    line.set_base_colour(0xFFFFFF00);
    draw();
    EXPECT_EQ(pixel(11, 11), 0xFF007800u);  // green 120
    EXPECT_EQ(line.colours().text[0], 0xFFFFFF00u);
    line.disable_now();
    draw();
    // Disabling halves the colour channels: text 0xFF becomes 0x7F.
    EXPECT_EQ(pixel(11, 11), 0xFF003700u);  // green 110, halved
    EXPECT_EQ(line.colours().text[0], 0xFF7F7F00u);
}

TEST_F(InputLine, PreferredSizesCountLabelUnitsAndCells) {
    line.set_capacity(10, 0);
    // Without a label the width is 10 pixels per cell times 10 cells, and the height is one em.
    EXPECT_EQ(line.preferred_width(), (12 - 2) * 10);
    EXPECT_EQ(line.preferred_height(), font.em_height());
    line.set_label("Rate", "Hz", &small_font, nullptr);
    const int w = static_cast<int>(std::lround(measure_text(small_font, "Rate")));
    const int u = static_cast<int>(std::lround(measure_text(small_font, "Hz")));
    // Label and unit widths are rounded up past the next multiple of 9, so a width of 27 becomes
    // 36. The 100 pixels of cells and 4 more are added between them.
    EXPECT_EQ(line.preferred_width(), (w + 9 - w % 9) + 100 + 4 + (u + 9 - u % 9));
    EXPECT_EQ(line.preferred_height(),
              2 * font.em_height() + small_font.descent() - small_font.em_height() - font.descent());
}

using InputLineDeathTest = InputLine;

// Schemes 0 to 2 are accepted; asking for 3 is expected to abort.
TEST_F(InputLineDeathTest, OnlyThreeSchemesExist) { EXPECT_DEATH(line.set_scheme(3), "0"); }

TEST_F(InputLine, DraggingTheMouseSelectsCells) {
    // The drag needs the pointer placed for real, so the test is skipped where that cannot be
    // done.
    if (!point_mouse_at(25, 15, true)) {
        GTEST_SKIP() << "the platform cannot place the mouse";
    }
    focus();
    type("abcdef");
    click(line, 25, 15);  // in cell 1
    draw();
    ASSERT_TRUE(point_mouse_at(56, 15, true));  // cell 4
    draw();
    EXPECT_EQ(line.cursor(), 4);
    int start = -1, end = -1;
    // The selection runs from cell 1 to cell 4 inclusive, so the copy yields the four letters
    // "bcde".
    ASSERT_TRUE(line.selection(start, end));
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 4);
    ASSERT_TRUE(point_mouse_at(56, 15, false));
    draw();
    send_char(line, 'C', true);
    EXPECT_STREQ(paste_from_clipboard(64).get(), "bcde");
    type("X");  // typing replaces the selection
    EXPECT_EQ(text(), "aXf");
}

TEST_F(InputLine, OnlyAnEnabledFieldCanBeHit) {
    INPUT_LINE other;
    other.set_font(&font);
    other.set_capacity(8, 0);
    other.disable_now();
    other.draw(surface, 10, 50, 109, INT_MAX);
    // A disabled field is drawn, so input.window is set, but it gets no hit rectangle.
    EXPECT_EQ(other.hit.window, nullptr);
    EXPECT_EQ(other.input.window, surface->window);
    other.enable_now();
    other.set_flags(BV::IF_WHOLE_PANE);
    other.draw(surface, 10, 50, 109, INT_MAX);
    // IF_WHOLE_PANE widens the hit rectangle to x 0..399, while the input rectangle keeps its
    // right edge of 109 and a height of one em plus 2 below y = 50.
    EXPECT_EQ(other.hit.x1, 0);
    EXPECT_EQ(other.hit.x2, 399);
    EXPECT_EQ(other.input.x2, 109);
    EXPECT_EQ(other.input.y2, 50 + font.em_height() + 2);
}
