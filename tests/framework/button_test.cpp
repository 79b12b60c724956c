/*
 * Tests the BUTTON control against a windowless CORE and an offscreen surface supplied by
 * ControlsTest. A test first sets a caption, help text, flags, scheme or state. It then either
 * queries text and metrics directly or drives the button the way the framework does. draw()
 * records the button's input pane, click() and release() route messages through handle() into that
 * pane, and the next draw() applies what was queued and reports whether the state changed. Pixel
 * reads on the surface check fills, caption colours and glyphs, and the tests that need a real
 * pointer position skip when the platform cannot place the mouse.
 */
#include "framework/button.h"

#include <climits>
#include <string>

#include "controls_fixture.h"

using BV::BUTTON;

namespace {

// Each test gets a fresh fixture, and with it a new BUTTON, so captions, flags and states never
// carry over between tests.
class Button : public ControlsTest {
protected:
    // The base SetUp creates the CORE and surface and gives the fonts their face and size, so
    // set_font has to come after it.
    void SetUp() override {
        ControlsTest::SetUp();
        button.set_font(&font);
    }
    // Draws into a 100 x 40 rectangle whose corners are both inclusive (x 10 to 109, y 20 to 59).
    // The result is what the button's draw returns, which the tests read as "the state changed in
    // this frame".
    bool draw() { return button.draw(surface, 10, 20, 109, 59); }
    // Inside the button drawn by draw(), in surface coordinates.
    static constexpr int X = 50, Y = 40;

    // Counts pixels exactly equal to colour in the inclusive rectangle, so the tests compare
    // counts with zero or a small threshold rather than an exact figure.
    int count_pixels(uint32_t colour, int x1, int y1, int x2, int y2) const {
        int count = 0;
        for (int y = y1; y <= y2; ++y) {
            for (int x = x1; x <= x2; ++x) {
                count += pixel(x, y) == colour;
            }
        }
        return count;
    }

    BUTTON button;
};

}  // namespace

// The text after '&' becomes the on caption, and text() shows the off caption while the state is
// 0. The preferred width takes the wider of the two captions, here "Stop", and adds 12 * 1.5 = 18
// for the 12 point font; the height is three em heights.
TEST_F(Button, ACaptionWithAnAmpersandHasAnOnCaption) {
    button.set_caption("Run&Stop");
    EXPECT_STREQ(button.caption(), "Run");
    EXPECT_STREQ(button.on_caption(), "Stop");
    EXPECT_STREQ(button.text(), "Run");
    EXPECT_EQ(button.widest_caption(), std::max(button.caption_width("Run"), button.caption_width("Stop")));
    EXPECT_GT(button.caption_width("Stop"), button.caption_width("Run"));
    int width = 0, height = 0;
    button.preferred_size(width, height);
    EXPECT_EQ(width, static_cast<int>(std::lround(button.caption_width("Stop") + 12 * 1.5)));
    EXPECT_EQ(height, font.em_height() * 3);

    // A caption without '&' leaves the on caption empty rather than keeping "Stop" from the
    // previous caption.
    button.set_caption("Plain");
    EXPECT_STREQ(button.on_caption(), "");
    // A 600 character caption is cut to 511 characters, and an empty caption measures 0 wide.
    button.set_caption(std::string(600, 'x').c_str());
    EXPECT_EQ(std::string(button.caption()).size(), 511u);
    button.set_caption("");
    EXPECT_EQ(button.widest_caption(), 0);
}

TEST_F(Button, TheMinusFixBitShowsNegativeNumbersWithTheMinusSign) {
    // Sets bit 28, which the test's name calls the minus-fix bit; only the off caption's leading
    // hyphen is replaced, as the two expectations show.
    button.set_flags(1u << 28);
    button.set_caption("-5 V&-6 V");
    EXPECT_STREQ(button.caption(), "\xE2\x88\x92" "5 V");
    EXPECT_STREQ(button.on_caption(), "-6 V");  // not at the start of the text when fixed
}

// Each colon is measured 6 pixels narrower, half the 12 point nominal size: one colon in "8:00"
// takes off 6, two in "1:2:3" take off 12, and text without colons is unchanged.
TEST_F(Button, ColonsCountHalfTheNominalSizeLess) {
    EXPECT_DOUBLE_EQ(button.text_width(&font, "8:00"), measure_text(font, "8:00") - 6);
    EXPECT_DOUBLE_EQ(button.text_width(&font, "1:2:3"), measure_text(font, "1:2:3") - 12);
    EXPECT_DOUBLE_EQ(button.text_width(&font, "800"), measure_text(font, "800"));
}

// Text before '^' is measured in the main font and text after it in the second font; the caret
// itself adds no width, and the sum is rounded to an integer.
TEST_F(Button, TheSecondFontTakesOverAfterTheCaret) {
    button.set_second_font(&small_font);
    const double expected = measure_text(font, "10") + measure_text(small_font, "kHz");
    EXPECT_EQ(button.caption_width("10^kHz"), static_cast<int>(std::lround(expected)));
}

// Every expected metric is computed from the font's em height, so these checks hold for any font
// size the fixture sets.
TEST_F(Button, MetricsFollowTheFont) {
    button.set_caption("Go");
    const int em = font.em_height();
    int left = 0, right = 0, top = 0, bottom = 0;
    button.margins(left, right, top, bottom);
    EXPECT_EQ(left, 3);  // 12 x 2/7 = 3.43
    EXPECT_EQ(right, 3);
    // The top margin is half an em, rounded.
    EXPECT_EQ(top, static_cast<int>(std::lround(em * 0.5)));
    int dx = 0, dy = 0;
    button.shadow_offset(dx, dy);
    // The shadow drops by 2/9 of an em and shifts sideways by 0.8 of that drop, each rounded on
    // its own.
    EXPECT_EQ(dy, static_cast<int>(std::lround(em * 2.0 / 9.0)));
    EXPECT_EQ(dx, static_cast<int>(std::lround(em * 2.0 / 9.0 * 0.8)));
    // With INT_MAX limits nothing constrains the placement. placed_right ends at x + widest
    // caption + 24, while the returned next x lies a further 12 pixels to the right. The height is
    // 1.83 em, rounded.
    EXPECT_EQ(button.place(surface, 5, 6, INT_MAX, INT_MAX), 5 + button.widest_caption() + 24 + 12);
    EXPECT_EQ(button.placed_right(), 5 + button.widest_caption() + 24);
    EXPECT_EQ(button.placed_bottom(), 6 + static_cast<int>(std::lround(em * 1.83)));
    // With finite limits of 50 and 60 the returned x is 62, not the unbounded result.
    EXPECT_EQ(button.place(surface, 5, 6, 50, 60), 62);
}

// A help string is split at '&' (on help), '~' (disabled help) and '`' (alternate help). Each row
// pairs a help string with flags and a state and gives the hint expected while hovered. A part
// that is missing falls back to the normal help, as the third row shows. In the last row the
// alternate help wins over the disabled one.
TEST_F(Button, HelpTextsFollowTheButtonsState) {
    struct ROW {
        const char *help;
        uint32_t flags;
        int state;
        const char *shown;
    };
    const ROW rows[] = {
        {"Start~Not available", 0, 0, "Start"},
        {"Start~Not available", BV::BF_DISABLED, 0, "Not available"},
        {"Start", BV::BF_DISABLED, 0, "Start"},
        {"Connect&Disconnect", 0, 1, "Disconnect"},
        {"Connect&Disconnect", 0, 0, "Connect"},
        {"Connect&Disconnect`Busy", BV::BF_ALT_HELP, 1, "Busy"},
        {"Connect&Disconnect`Busy", 0, 1, "Disconnect"},
        {"Connect`Busy~Gone", BV::BF_ALT_HELP | BV::BF_DISABLED, 0, "Busy"},
    };
    // A new BUTTON for every row keeps one row's flags and state out of the next row.
    for (const ROW &row : rows) {
        BUTTON b;
        b.set_font(&font);
        b.set_caption("Help");
        b.set_help(row.help);
        b.set_flags(row.flags);
        b.set_state(row.state);
        // The fixture's CORE has no window, so hovering only happens when it is forced, and only a
        // hovered button puts its help in the status line.
        b.force_hover();
        core->status_line().show_hint("%s", "-");  // a different hint, so each row's shows
        b.draw(surface, 10, 20, 109, 59);
        EXPECT_TRUE(b.hovered());
        EXPECT_EQ(core->status_line().hint_text(), row.shown) << row.help;
    }
    // With all four separators in one string, each help kind returns exactly its own part.
    button.set_help("a&b~c`d");
    EXPECT_STREQ(button.help(BUTTON::HELP_NORMAL), "a");
    EXPECT_STREQ(button.help(BUTTON::HELP_ON), "b");
    EXPECT_STREQ(button.help(BUTTON::HELP_DISABLED), "c");
    EXPECT_STREQ(button.help(BUTTON::HELP_ALTERNATE), "d");
}

// click() and release() return true because the message falls inside the input pane recorded by
// the first draw. The toggle is applied, and reported, by the next draw only. poll_change hands
// out a pending change once, together with the new state.
TEST_F(Button, DrawReportsAChangeOnlyInTheFrameOfTheClick) {
    button.set_caption("Toggle");
    EXPECT_FALSE(draw());
    EXPECT_TRUE(click(button, X, Y));
    EXPECT_TRUE(release(button, X, Y));
    EXPECT_TRUE(draw());
    EXPECT_EQ(button.state(), 1);
    EXPECT_FALSE(draw());
    int state = -1;
    EXPECT_TRUE(button.poll_change(&state));
    EXPECT_EQ(state, 1);
    EXPECT_FALSE(button.poll_change(&state));
    EXPECT_FALSE(click(button, 300, 200));  // outside: not the button's
    EXPECT_FALSE(draw());
}

// Both clicks are queued before one draw, so both are applied: the state toggles twice, ends at 0,
// and the draw reports no change. After disable_now a queued click is ignored.
TEST_F(Button, OnlyClicksQueuedBeforeTheDrawAreTaken) {
    draw();
    click(button, X, Y);
    click(button, X, Y);
    EXPECT_FALSE(draw());  // toggled twice
    EXPECT_EQ(button.state(), 0);
    button.disable_now();
    click(button, X, Y);
    EXPECT_FALSE(draw());
    EXPECT_EQ(button.state(), 0);
}

// A one-shot fires when it is released inside the button, then rests at state 0. It reports
// through poll_oneshot, once, and never through poll_change.
TEST_F(Button, AOneShotFiresOnceWhenReleasedInside) {
    button.set_flags(BV::BF_ONESHOT);
    draw();
    click(button, X, Y);
    release(button, X, Y);
    EXPECT_TRUE(draw());
    EXPECT_TRUE(button.poll_oneshot());
    EXPECT_EQ(button.state(), 0);
    EXPECT_FALSE(button.poll_oneshot());
    EXPECT_FALSE(button.poll_change(nullptr));

    // In the second half the button is held down by a click, and the release lands outside it.
    // With no window nothing is hovered, so the next draw drops the state to 0 without firing.
    click(button, X, Y);
    draw();
    EXPECT_EQ(button.state(), 1);          // held down
    EXPECT_FALSE(release(button, 300, 200));  // let go elsewhere: not routed to the button
    draw();
    EXPECT_EQ(button.state(), 0);  // the mouse left it
    EXPECT_FALSE(button.poll_oneshot());
}

// click() from code fires a one-shot without any draw or mouse message.
TEST_F(Button, PressFiresAOneShotFromCode) {
    button.set_flags(BV::BF_ONESHOT);
    button.click();
    EXPECT_TRUE(button.poll_oneshot());
    EXPECT_FALSE(button.poll_oneshot());
}

// A radio button takes its value, 7 here, as its state when clicked. A second click leaves it on,
// reports no change from draw and leaves the change stamp unchanged.
TEST_F(Button, ARadioButtonOnlySwitchesItselfOn) {
    button.set_flags_and_value(BV::BF_RADIO, 7);
    draw();
    click(button, X, Y);
    EXPECT_TRUE(draw());
    EXPECT_EQ(button.state(), 7);
    EXPECT_TRUE(button.is_on());
    const uint64_t stamp = button.change_stamp();
    click(button, X, Y);
    EXPECT_FALSE(draw());
    EXPECT_EQ(button.state(), 7);
    EXPECT_EQ(button.change_stamp(), stamp);
}

// A hidden button records no input pane, and each draw forces it into its off state. With
// BF_INVERT the off state is 1; without it the off state is 0, even after set_state(5).
TEST_F(Button, AHiddenButtonRestsInItsOffState) {
    button.set_flags(BV::BF_HIDDEN | BV::BF_INVERT);
    button.set_state(0);
    draw();
    EXPECT_EQ(button.state(), 1);
    EXPECT_EQ(button.input.window, nullptr);
    EXPECT_FALSE(button.is_on());
    button.set_flags(BV::BF_HIDDEN);
    button.set_state(5);
    draw();
    EXPECT_EQ(button.state(), 0);
}

// Stamps come from one increasing counter shared by all buttons: the later toggle gets the larger
// stamp, and next_change_stamp lies beyond both. set_state returns the previous state, here 1
// after the toggle.
TEST_F(Button, ChangeStampsGrowWithEveryChange) {
    BUTTON other;
    button.toggle();
    other.toggle();
    EXPECT_LT(button.change_stamp(), other.change_stamp());
    EXPECT_LT(other.change_stamp(), BV::next_change_stamp());
    EXPECT_EQ(button.set_state(0), 1);
    EXPECT_FALSE(button.poll_change(nullptr));  // set_state drops the pending change
}

// The default scheme is 2, and colour(n) reads entry n of the button's colour table. Going from
// scheme 1 to scheme 0 changes entry 0 but keeps entry 8 from scheme 1. Scheme 15 gives entry 5
// the value scheme 3 has, and scheme 18 sets its own entries 0, 9 and 10.
TEST_F(Button, SchemesSetTheFaceColoursAndKeepTheFlatOnesWhereTheTableSaysSo) {
    EXPECT_EQ(button.scheme(), 2);
    EXPECT_EQ(button.colour(0), 0xFF0180FEu);
    EXPECT_EQ(button.colour(8), 0xFF000000u);
    EXPECT_EQ(button.colour(13), 0xFFFFFFFFu);
    EXPECT_EQ(button.colour(14), 0xFF858A8Fu);
    button.set_scheme(1);
    EXPECT_EQ(button.colour(8), 0xFF028215u);
    button.set_scheme(0);
    EXPECT_EQ(button.colour(0), 0xFFDE3A23u);
    EXPECT_EQ(button.colour(8), 0xFF028215u);  // kept
    button.set_scheme(15);
    EXPECT_EQ(button.colour(5), 0xFF646464u);  // as scheme 3
    button.set_scheme(18);
    EXPECT_EQ(button.colour(0), 0xFFFF0000u);
    EXPECT_EQ(button.colour(9), 0xFF000000u);
    EXPECT_EQ(button.colour(10), 0xFF323232u);
}

// The flat fill reaches the innermost pixels at both corners, (11, 21) and (108, 58). A forced
// hover swaps the fill for the hover colour on the next draw.
TEST_F(Button, AFlatTileIsFilledWithItsColourAndItsHoverColour) {
    button.set_flags(BV::BF_FLAT);
    button.set_scheme(99);  // flat fill white, hovered black
    draw();
    EXPECT_EQ(pixel(11, 21), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(108, 58), 0xFFFFFFFFu);
    button.force_hover();
    draw();
    EXPECT_EQ(pixel(11, 21), 0xFF000000u);
}

// An enabled caption is drawn in colour 13 and a disabled one in grey. The surface is cleared in
// between, so white pixels left by the first draw cannot count for the second.
TEST_F(Button, ADisabledCaptionIsGrey) {
    button.set_caption("MMMM");
    draw();
    EXPECT_EQ(count_pixels(0xFF646464, 10, 20, 109, 59), 0);
    EXPECT_GT(count_pixels(0xFFFFFFFF, 10, 20, 109, 59), 10);  // colour 13
    fill(surface, 0xFF000000);
    button.disable_now();
    draw();
    EXPECT_GT(count_pixels(0xFF646464, 10, 20, 109, 59), 10);
    EXPECT_EQ(count_pixels(0xFFFFFFFF, 10, 20, 109, 59), 0);
}

// The glyph is drawn into a 32 x 32 rectangle from 10 to 41. Row 13 holds the box's top edge from
// the first draw on, while the centre (26, 26) is coloured only once the state is 1.
TEST_F(Button, TheCrossBoxIsCrossedWhenOn) {
    button.set_flags(BV::BF_CROSS_BOX);
    button.set_glyph_colours(0xFF00FF00, 0xFF00FF00);
    button.draw(surface, 10, 10, 41, 41);
    EXPECT_EQ(pixel(26, 13), 0xFF00FF00u);  // top edge of the box
    EXPECT_NE(pixel(26, 26), 0xFF00FF00u);  // no cross yet
    button.set_state(1);
    button.draw(surface, 10, 10, 41, 41);
    EXPECT_EQ(pixel(26, 26), 0xFF00FF00u);
}

TEST_F(Button, ArrowsPointTheWayTheirDirectionBitSays) {
    button.set_glyph_colours(0xFF00FF00, 0xFF00FF00);
    button.set_flags(BV::BF_ARROW_H);  // pointing left: the tip at the left
    button.draw(surface, 100, 100, 135, 135);
    // A = 18, B = 4: lines from x = 13 to 22 of the button, growing to the right.
    EXPECT_EQ(pixel(100 + 21, 118 + 7), 0xFF00FF00u);
    // The pixel seven rows down near the left end stays unlit, since the lines grow towards the
    // right there.
    EXPECT_NE(pixel(100 + 14, 118 + 7), 0xFF00FF00u);
    fill(surface, 0xFF000000);
    // Each set_flags call replaces all the flags, so only the new direction bit is set here, and
    // the surface is cleared first so the previous arrow's pixels don't count.
    button.set_flags(BV::BF_ARROW_H_DIR);  // pointing right
    button.draw(surface, 100, 100, 135, 135);
    EXPECT_EQ(pixel(100 + 14, 118 + 7), 0xFF00FF00u);
    EXPECT_NE(pixel(100 + 22, 118 + 7), 0xFF00FF00u);
    fill(surface, 0xFF000000);
    // A vertical arrow uses the same offsets with x and y swapped.
    button.set_flags(BV::BF_ARROW_V_DIR);  // pointing down
    button.draw(surface, 100, 100, 135, 135);
    EXPECT_EQ(pixel(118 + 7, 100 + 14), 0xFF00FF00u);
    EXPECT_NE(pixel(118 + 7, 100 + 22), 0xFF00FF00u);
}

using ButtonDeathTest = Button;

// Radio combined with BF_INVERT, BF_HIDDEN or BF_ONESHOT trips an assertion at draw time, and
// toggle() or press() on a radio button trips another. The expected messages are regular
// expressions, so the parentheses and '|' are escaped.
TEST_F(ButtonDeathTest, ARadioButtonCannotBeInvertedHiddenOrOneShot) {
    for (uint32_t bad : {BV::BF_INVERT, BV::BF_HIDDEN, BV::BF_ONESHOT}) {
        button.set_flags(BV::BF_RADIO | bad);
        EXPECT_DEATH(draw(), "!\\(\\(invert \\|\\| invis \\|\\| is_oneshot\\) && radio\\)");
    }
    button.set_flags(BV::BF_RADIO);
    EXPECT_DEATH(button.toggle(), "!\\(flags & BF_RADIO\\)");
    EXPECT_DEATH(button.press(), "!\\(flags & BF_RADIO\\)");
}

// Needs a real pointer position: point_mouse_at creates and moves a window so the CORE's sampled
// mouse lands on (X, Y). Hovering lights a flat button with its hover fill and puts its help in
// the status line. BF_NO_HOVER keeps the plain fill even while the mouse is over it, and moving
// the mouse away clears hovered().
TEST_F(Button, TheMouseOverAButtonLightsItAndShowsItsHelp) {
    if (!point_mouse_at(X, Y)) {
        GTEST_SKIP() << "the platform cannot place the mouse";
    }
    button.set_caption("Go");
    button.set_help("Start the run");
    button.set_flags(BV::BF_FLAT);
    button.set_scheme(99);
    draw();
    EXPECT_TRUE(button.hovered());
    EXPECT_EQ(core->status_line().hint_text(), "Start the run");
    EXPECT_EQ(pixel(11, 21), 0xFF000000u);  // flat fill, hovered
    button.set_flags(BV::BF_FLAT | BV::BF_NO_HOVER);
    draw();
    EXPECT_EQ(pixel(11, 21), 0xFFFFFFFFu);
    ASSERT_TRUE(point_mouse_at(300, 200));
    draw();
    EXPECT_FALSE(button.hovered());
}

// The left button is kept down while the mouse moves off, so the state falls to 0 in the first
// draw after the mouse leaves. Letting go outside then fires nothing.
TEST_F(Button, AOneShotHeldWhileTheMouseLeavesDoesNotFire) {
    if (!point_mouse_at(X, Y, true)) {
        GTEST_SKIP() << "the platform cannot place the mouse";
    }
    button.set_flags(BV::BF_ONESHOT);
    draw();
    click(button, X, Y);
    draw();
    EXPECT_EQ(button.state(), 1);
    draw();
    EXPECT_EQ(button.state(), 1);  // held while hovered
    ASSERT_TRUE(point_mouse_at(300, 200, true));
    draw();
    EXPECT_EQ(button.state(), 0);
    ASSERT_TRUE(point_mouse_at(300, 200, false));
    draw();
    EXPECT_FALSE(button.poll_oneshot());
}
