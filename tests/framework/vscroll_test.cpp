/*
 * Tests VSCROLL on the surface of the ControlsTest fixture, using its pixel reader and its click
 * and mouse helpers. draw both paints the bar and clamps the caller's position, which counts
 * content lines from the end: position 0 puts the thumb at the bottom of the track, and total
 * minus page puts it at the top. Keys, wheel notches and clicks only change the bar's state,
 * because handle never sees the caller's int. The next draw applies the change, so each test draws
 * once before an input and once after it. Tests that must place the pointer are skipped where the
 * platform cannot do so.
 */
#include "framework/vscroll.h"

#include <algorithm>
#include <memory>

#include "controls_fixture.h"
#include "util/ustimer.h"

using BV::VSCROLL;

namespace {

// The x and y bounds passed to draw are inclusive: 10 to 29 gives a width of 20, and 10 to 209 a
// height of 200.
class VScroll : public ControlsTest {
protected:
    // A bar 20 wide and 200 high at (10, 10): arrows 20 x 20, track from y = 31 to 190.
    bool draw(int page, int total, int &position) { return bar.draw(surface, 10, 10, 29, 209, page, total, position); }
    // Draws once and returns the position after draw has clamped it.
    int scrolled(int page, int total, int position) {
        draw(page, total, position);
        return position;
    }
    // Sends a virtual-key message and returns whether the bar took it.
    bool key(int virtual_key) {
        MSG msg(MSG_VK);
        msg.key = virtual_key;
        return bar.handle(msg);
    }

    VSCROLL bar;
};

}  // namespace

TEST_F(VScroll, TheArrowImageIsBuiltIn) { EXPECT_TRUE(bar.arrow_loaded()); }

TEST_F(VScroll, ThePositionIsClampedToTheContent) {
    // The largest position is total minus page, 100 − 30 = 70, and negative values clamp to 0.
    // When the page is larger than the content, 0 is the only position.
    EXPECT_EQ(scrolled(30, 100, 500), 70);
    EXPECT_EQ(scrolled(30, 100, 40), 40);
    EXPECT_EQ(scrolled(30, 100, -5), 0);
    EXPECT_EQ(scrolled(300, 100, 5), 0);  // all of it visible
}

TEST_F(VScroll, AnAreaOf83PixelsOrNothingToShowDrawsNothing) {
    fill(surface, 0xFF102030);
    int position = 500;
    // A bar 83 pixels high returns false, leaves the position as passed in, and paints nothing.
    EXPECT_FALSE(bar.draw(surface, 10, 10, 29, 92, 30, 100, position));  // 83 high
    EXPECT_EQ(position, 500);
    EXPECT_EQ(pixel(15, 50), 0xFF102030u);
    EXPECT_FALSE(bar.draw(surface, 10, 10, 29, 209, 30, 0, position));
    EXPECT_EQ(position, 500);
    // At 84 pixels the bar is drawn and the position is clamped. The result is still false here:
    // the drag test sees true only while the thumb is held.
    EXPECT_FALSE(bar.draw(surface, 10, 10, 29, 93, 30, 100, position));  // 84 high: drawn
    EXPECT_EQ(position, 70);
}

TEST_F(VScroll, TheThumbShowsThePageAndKeepsTwentyPixels) {
    int position = 0;
    draw(30, 100, position);
    EXPECT_EQ(bar.track_top(), 31);
    EXPECT_EQ(bar.track_bottom(), 190);
    EXPECT_EQ(bar.thumb_bottom(), bar.track_bottom());  // position 0: the end
    // The track spans 190 − 31 = 159 pixels. At position 0 the thumb fills the last page, so its
    // top sits 70 of 100 lines down.
    EXPECT_EQ(bar.thumb_top(), 31 + 111);                // 70 of 100 above it: round(70 x 159 / 100)
    position = 70;
    draw(30, 100, position);
    EXPECT_EQ(bar.thumb_top(), bar.track_top());
    // The thumb's height follows the page: round(30 × 159 / 100) = 48.
    EXPECT_EQ(bar.thumb_bottom(), 31 + 48);
    EXPECT_EQ(pixel(20, 60), 0xFFFF00FFu);  // thumb in the normal colour
    position = 5000;
    draw(10, 10000, position);
    // 10 of 10,000 would be under one pixel, so the thumb is kept 20 pixels high and still ends at
    // the track bottom when the position is 0.
    EXPECT_EQ(bar.thumb_bottom() - bar.thumb_top() + 1, 20);
    position = 0;
    draw(10, 10000, position);
    EXPECT_EQ(bar.thumb_bottom(), bar.track_bottom());
    EXPECT_EQ(bar.thumb_bottom() - bar.thumb_top() + 1, 20);
}

TEST_F(VScroll, KeysNeedAnActiveBar) {
    int position = 40;
    draw(30, 100, position);
    // Without focus or activation every key is refused.
    EXPECT_FALSE(key(OSW::VK_HOME));  // neither focused nor activated
    // VS_MANUAL leaves activation to the owner, and VS_ACTIVE grants it, so keys are taken without
    // focus.
    bar.set_flags(BV::VS_MANUAL | BV::VS_ACTIVE);
    EXPECT_TRUE(key(OSW::VK_HOME));
    draw(30, 100, position);
    // Home moves to the largest position, 70, which puts the top of the content in view.
    EXPECT_EQ(position, 70);
    EXPECT_FALSE(key(OSW::VK_LEFT));
    MSG ctrl_end(MSG_VK);
    ctrl_end.key = OSW::VK_END;
    ctrl_end.ctrl = 1;
    // Left is refused, and so is End while Ctrl is held.
    EXPECT_FALSE(bar.handle(ctrl_end));
}

TEST_F(VScroll, KeysJumpAndStepByPagesAndEighthPages) {
    bar.set_flags(BV::VS_MANUAL | BV::VS_ACTIVE);
    struct ROW {
        int key, from, to;
    };
    // End goes to 0 and Home to 70. Prior adds a page of 30 and Next subtracts one, both clamped
    // to 0..70. Up adds an eighth of the page and Down subtracts it: 30 / 8 = 3.75, applied as 3.
    const ROW rows[] = {
        {OSW::VK_END, 55, 0},  {OSW::VK_HOME, 12, 70},  {OSW::VK_PRIOR, 10, 40}, {OSW::VK_PRIOR, 60, 70},
        {OSW::VK_NEXT, 40, 10}, {OSW::VK_NEXT, 20, 0},  {OSW::VK_UP, 10, 13},    {OSW::VK_DOWN, 10, 7},
    };
    for (const ROW &row : rows) {
        int position = row.from;
        draw(30, 100, position);
        key(row.key);
        draw(30, 100, position);
        EXPECT_EQ(position, row.to) << row.key << " from " << row.from;
    }
}

TEST_F(VScroll, AWheelNotchScrollsAnEighthOfAPage) {
    bar.set_flags(BV::VS_WHEEL_ALWAYS);
    struct ROW {
        int page, delta, from, to;
    };
    // One notch of 120 adds an eighth of the page, 3 for a page of 30. A page of 5 still moves by
    // one line. −240 is two notches down, −6. Half a notch, 60, moves nothing. The result is
    // clamped at 70.
    const ROW rows[] = {{30, 120, 10, 13}, {5, 120, 10, 11}, {30, -240, 10, 4}, {30, 60, 10, 10}, {30, 120, 69, 70}};
    for (const ROW &row : rows) {
        int position = row.from;
        draw(row.page, 100, position);
        EXPECT_TRUE(send_mouse(bar, MSG_WHEEL, 20, 100, row.delta));
        draw(row.page, 100, position);
        EXPECT_EQ(position, row.to) << row.page << " " << row.delta;
    }
    bar.set_flags(0);
    // With no flags and no focus the wheel is refused.
    EXPECT_FALSE(send_mouse(bar, MSG_WHEEL, 20, 100, 120));  // neither focused nor always
}

TEST_F(VScroll, FocusMakesTheBarActiveUnlessTheOwnerDecides) {
    int position = 0;
    core->set_focus(&bar);
    draw(30, 100, position);
    EXPECT_TRUE(bar.is_active());
    // At position 0 the thumb covers 142 to 190, so this pixel lies on it.
    EXPECT_EQ(pixel(20, 185), 0xFF00FF00u);  // an active thumb is lit
    core->set_focus(nullptr);
    draw(30, 100, position);
    EXPECT_TRUE(bar.is_inactive());
    bar.set_flags(BV::VS_MANUAL);
    // Under VS_MANUAL, focus no longer decides: activate makes the bar active without focus.
    bar.activate();
    draw(30, 100, position);
    EXPECT_TRUE(bar.is_active());
}

TEST_F(VScroll, AClickInTheTrackJumpsThere) {
    int position = 0;
    draw(30, 100, position);
    // A click maps its share of the track to content. Near the top it lands within the first page
    // and clamps to 70. The middle gives 50, the track bottom gives 0, and y = 15 is on the top
    // arrow, which covers 10 to 29.
    EXPECT_TRUE(click(bar, 20, 31 + 16));  // a tenth down the track: within the first page
    draw(30, 100, position);
    EXPECT_EQ(position, 70);
    click(bar, 20, 31 + 80);  // half way down: a = 50
    draw(30, 100, position);
    EXPECT_EQ(position, 50);
    click(bar, 20, 190);
    draw(30, 100, position);
    EXPECT_EQ(position, 0);
    click(bar, 20, 15);  // on the top arrow: no jump
    draw(30, 100, position);
    EXPECT_EQ(position, 0);
}

TEST_F(VScroll, TheTrackIsHatched) {
    bar.set_track_colour(0xFFFFFFFF);
    bar.set_track_background(0xFF000000);
    int position = 0;
    draw(30, 100, position);
    int light = 0, dark = 0;
    // The first 40 rows of the track lie above the thumb, which starts at 142. The counts need
    // both colours, with the background the more common.
    for (int y = 31; y < 31 + 40; ++y) {
        for (int x = 10; x <= 29; ++x) {
            light += pixel(x, y) == 0xFFFFFFFFu;
            dark += pixel(x, y) == 0xFF000000u;
        }
    }
    EXPECT_GT(light, 40);
    EXPECT_GT(dark, light);
}


TEST_F(VScroll, HoldingAnArrowScrollsEveryFrameUpToTheBeginning) {
    // With true, the button is held while the pointer sits on the top arrow.
    if (!point_mouse_at(20, 15, true)) {
        GTEST_SKIP() << "the platform cannot place the mouse";
    }
    int position = 60;
    draw(30, 100, position);
    EXPECT_TRUE(click(bar, 20, 15));
    // Each frame adds an eighth of the page, 3, until the clamp at 70 stops it.
    const int expected[] = {63, 66, 69, 70, 70};
    for (int value : expected) {
        draw(30, 100, position);
        EXPECT_EQ(position, value);
    }
    EXPECT_EQ(pixel(20, 12), 0xFF00FF00u);  // the hovered arrow's square edge in the hover colour
    ASSERT_TRUE(point_mouse_at(20, 200, true));  // held, but over the other arrow
    position = 40;
    draw(30, 100, position);
    // The press began on the top arrow, so holding the button over the bottom arrow scrolls
    // nothing.
    EXPECT_EQ(position, 40);
    ASSERT_TRUE(point_mouse_at(20, 200, false));
    draw(30, 100, position);
    // The button goes down again without a click message, which does not restart the repeat.
    ASSERT_TRUE(point_mouse_at(20, 15, true));
    draw(30, 100, position);
    EXPECT_EQ(position, 40);  // the press ended when the button went up
}

namespace {

// An instrument whose frame is the scroll bar of the fixture, drawn at the frame timer's
// pace on a clock the test steps.
class BAR_OWNER : public BV::INSTRUMENT {
public:
    // Each frame redraws the fixture's bar at the fixed geometry with a page of 30 and a total of
    // 100. It writes into its own position, so the test reads the scrolling from owner->position.
    BAR_OWNER(VSCROLL &bar, PANE *surface) : CONTROL("Owner"), bar_(bar), surface_(surface) {}
    void on_draw() override { bar_.draw(surface_, 10, 10, 29, 209, 30, 100, position); }
    int position = 10;

private:
    VSCROLL &bar_;
    PANE *surface_;
};

class STEPPED_CLOCK : public USTIMER {
public:
    // Time stands still until the test adds to now_us, so only the frames the test triggers take
    // place.
    int64_t now() override { return now_us; }
    int64_t now_us = 1'000'000;
};

}  // namespace

// A held arrow steps once per frame of the framework's frame timer: the polls of the main loop
// between two frames neither draw nor scroll.
TEST_F(VScroll, AHeldArrowRepeatsAtTheFramePaceOnly) {
    if (!point_mouse_at(20, 15, true)) {
        GTEST_SKIP() << "the platform cannot place the mouse";
    }
    STEPPED_CLOCK clock;
    // The core measures frames on this clock from here on.
    core->set_timer(&clock);
    auto owner = std::make_unique<BAR_OWNER>(bar, surface);
    ASSERT_TRUE(core->attach(owner.get()));
    // One frame before the click lets the bar know its geometry, so the click at y = 15 hits the
    // arrow.
    core->frame_timer();
    EXPECT_TRUE(click(bar, 20, 15));
    int expected = owner->position;
    for (int frame = 0; frame < 4; ++frame) {
        clock.now_us += 50'000;
        core->frame_timer();
        // From 10 the frames give 13, 16, 19 and 22, each 50,000 µs after the last.
        expected = std::min(expected + 3, 70);
        EXPECT_EQ(owner->position, expected) << "frame " << frame;
        for (int turn = 0; turn < 5; ++turn) {
            core->poll();
        }
        // Five polls between two frames leave the position where the frame put it.
        EXPECT_EQ(owner->position, expected) << "polls after frame " << frame;
    }
}

TEST_F(VScroll, DraggingTheThumbFreezesWhenTheMouseWandersSideways) {
    if (!point_mouse_at(20, 160, true)) {
        GTEST_SKIP() << "the platform cannot place the mouse";
    }
    int position = 0;
    draw(30, 100, position);  // thumb from 142 to 190
    click(bar, 20, 160);
    // draw returns true while the thumb is held. The position is unchanged until the pointer
    // moves.
    EXPECT_TRUE(draw(30, 100, position));
    EXPECT_EQ(position, 0);
    ASSERT_TRUE(point_mouse_at(20, 128, true));
    EXPECT_TRUE(draw(30, 100, position));
    EXPECT_EQ(position, 20);  // 32 pixels of 159 up: 20 lines back
    ASSERT_TRUE(point_mouse_at(70, 100, true));
    draw(30, 100, position);
    EXPECT_EQ(position, 20);  // two widths away sideways: frozen
    ASSERT_TRUE(point_mouse_at(25, 100, true));
    draw(30, 100, position);
    // The drag is measured from the grab point: back within the bar at y = 100 is 60 pixels up,
    // and round(60 × 100 / 159) = 38.
    EXPECT_EQ(position, 38);
    ASSERT_TRUE(point_mouse_at(25, 100, false));
    // Releasing the button ends the drag: draw returns false and the last position stays.
    EXPECT_FALSE(draw(30, 100, position));
    EXPECT_EQ(position, 38);
}

TEST_F(VScroll, TheHitPaneIsTheBarOrTheWholePane) {
    int position = 0;
    draw(30, 100, position);
    EXPECT_EQ(bar.hit.x1, 10);
    EXPECT_EQ(bar.hit.x2, 29);
    // The focus area extends to x = 399 even though the hit area covers only the bar's columns.
    EXPECT_EQ(bar.focus_area.x2, 399);
    bar.set_flags(BV::VS_WHOLE_PANE);
    draw(30, 100, position);
    EXPECT_EQ(bar.hit.x1, 0);
    // With VS_WHOLE_PANE the hit area grows to the whole pane.
    EXPECT_EQ(bar.hit.y2, 299);
    EXPECT_FALSE(bar.draw(surface, 10, 10, 109, 100, 30, 100, position));  // wider than it is high
}
