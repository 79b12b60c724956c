/*
 * Tests the CONTROL tree and the message routing of a started CORE that has one attached
 * TEST_INSTRUMENT. Controls are PROBE objects that count and record what reaches them. place()
 * records a pane for the current frame by deriving it from the main pane, and the tests then check
 * several things: hit testing by smallest area, offering a click to nested controls first, wheel
 * hooks, focus moves, the tree's links and the clearing done each frame. SetUp empties the queue
 * after attaching, so no message from startup reaches a test.
 */
#include "framework/control.h"

#include <gtest/gtest.h>

#include "framework/BV_core.h"
#include "tests/framework/framework_fixture.h"

using framework_test::CoreTest;
using framework_test::PROBE;
using framework_test::TEST_INSTRUMENT;

namespace {

class ControlTest : public CoreTest {
protected:
    // ASSERT_TRUE in SetUp stops the test when starting or attaching fails, before any test body
    // uses the instrument.
    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_TRUE(start());
        instrument = new TEST_INSTRUMENT;
        ASSERT_TRUE(core->attach(instrument));
        // Attaching can queue messages of its own; clearing makes every count a test sees come
        // from its own input.
        core->queue().clear();
    }

    // Records a pane for this frame, as a control does while drawing.
    void place(PANE &pane, int x1, int y1, int x2, int y2)
    {
        // The pane is derived from the main pane, the same surface that messages' x and y refer
        // to.
        derive_pane(&pane, core->main_pane(), x1, y1, x2, y2);
    }

    // Builds a message that carries only its kind and a position, enough for hit tests and pane
    // checks.
    static MSG at(int kind, int x, int y)
    {
        MSG msg(kind);
        msg.x = x;
        msg.y = y;
        return msg;
    }

    TEST_INSTRUMENT *instrument = nullptr;  // owned by the CORE
};

// Among the hit panes that contain the point, the one with the smallest area wins. Bounds are
// inclusive, so (79, 79) is in the small pane and (80, 80) only in the big one. absent's panes are
// detached, so (5, 5) finds nothing even though it lies in absent's rectangle.
TEST_F(ControlTest, TheSmallestHitPaneContainingThePointWins)
{
    PROBE big("Big"), small("Small"), absent("Absent");
    instrument->add_child(&big);
    instrument->add_child(&small);
    instrument->add_child(&absent);
    place(big.hit, 10, 10, 109, 109);
    place(small.hit, 50, 50, 79, 79);
    place(absent.hit, 0, 0, 10, 10);
    absent.detach_panes();  // not drawn this frame

    EXPECT_EQ(instrument->hit_test(at(MSG_L_CLICK, 60, 60)), &small);
    EXPECT_EQ(instrument->hit_test(at(MSG_L_CLICK, 79, 79)), &small);  // inclusive
    EXPECT_EQ(instrument->hit_test(at(MSG_L_CLICK, 80, 80)), &big);
    EXPECT_EQ(instrument->hit_test(at(MSG_L_CLICK, 5, 5)), nullptr);

    PROBE twin("Twin");  // equal areas: the earlier sibling wins
    instrument->add_child(&twin);
    place(twin.hit, 50, 50, 79, 79);
    EXPECT_EQ(instrument->hit_test(at(MSG_L_CLICK, 60, 60)), &small);

    // Clipping small's hit pane at x = 54 leaves twin as the smallest pane at x = 60, while at x =
    // 52 small is still hit.
    PANE clip{};
    place(clip, 0, 0, 54, 200);
    small.hit.clip = &clip;  // the visible part of the small pane ends at x = 54
    EXPECT_EQ(instrument->hit_test(at(MSG_L_CLICK, 60, 60)), &twin);
    EXPECT_EQ(instrument->hit_test(at(MSG_L_CLICK, 52, 60)), &small);
}

// Each probe handles at most one click per offer. The inner button is offered the click first, and
// the panel receives it only when the button declines; the declining button still counts the
// offer, so its count becomes 2.
TEST_F(ControlTest, ANestedButtonIsOfferedTheClickFirst)
{
    PROBE panel("Panel"), button("Button");
    instrument->add_child(&panel);
    panel.add_child(&button);
    button.takes_clicks = true;
    panel.takes_clicks = true;
    MSG click = at(MSG_L_CLICK, 1, 1);
    EXPECT_TRUE(instrument->handle(click));
    EXPECT_EQ(button.l_clicks, 1);
    EXPECT_EQ(panel.l_clicks, 0);
    button.takes_clicks = false;
    EXPECT_TRUE(instrument->handle(click));
    EXPECT_EQ(button.l_clicks, 2);
    EXPECT_EQ(panel.l_clicks, 1);
}

// The wheel hook receives pane coordinates, (150, 160) - (100, 100) = (50, 60). A handler that
// takes the wheel first keeps the hook from running. A wheel outside the pane (x 99 < 100) is
// unhandled and goes to on_unhandled. wheels counts every wheel message offered (three) and
// wheels_at only the hook calls (one).
TEST_F(ControlTest, TheWheelReachesTheInputPaneHookOnlyWhenNotTakenBefore)
{
    PROBE list("List");
    instrument->add_child(&list);
    place(list.input, 100, 100, 199, 199);
    MSG wheel = at(MSG_WHEEL, 150, 160);
    EXPECT_TRUE(list.handle(wheel));
    EXPECT_EQ(list.wheels_at, 1);
    EXPECT_EQ(list.wheel_at_x, 50);
    EXPECT_EQ(list.wheel_at_y, 60);

    list.takes_wheel = true;
    EXPECT_TRUE(list.handle(wheel));
    EXPECT_EQ(list.wheels_at, 1);

    list.takes_wheel = false;
    MSG outside = at(MSG_WHEEL, 99, 160);
    EXPECT_FALSE(list.handle(outside));
    EXPECT_EQ(list.wheels_at, 1);
    EXPECT_EQ(list.last_unhandled, MSG_WHEEL);

    MSG command(MSG_APP_CMD);  // commands go straight to on_unhandled
    command.x = 150;
    command.y = 160;
    EXPECT_FALSE(list.handle(command));
    EXPECT_EQ(list.last_unhandled, MSG_APP_CMD);
    EXPECT_EQ(list.wheels, 3);
}

// dispatch() pops each queued click, hit-tests it and moves the focus to the control hit. A click
// that hits no control but lies inside the focused control's focus_area keeps the focus and sends
// no new notification. A click on another control moves the focus and names the old owner, and a
// click on nothing clears the focus.
TEST_F(ControlTest, ClicksMoveTheFocusButAFocusAreaKeepsIt)
{
    PROBE button("Button"), entry("Entry");
    instrument->add_child(&button);
    instrument->add_child(&entry);
    place(button.hit, 10, 10, 49, 29);
    place(entry.hit, 100, 10, 299, 29);
    place(entry.focus_area, 90, 0, 309, 39);

    core->queue().push_input(MSG_L_CLICK, 120, 20, false, false, false, 0);
    instrument->dispatch();
    EXPECT_EQ(core->focus(), &entry);
    EXPECT_EQ(entry.focus_changes, 1);
    EXPECT_EQ(entry.last_new, &entry);
    EXPECT_EQ(entry.focus_message_kind, MSG_L_CLICK);

    core->queue().push_input(MSG_L_CLICK, 95, 35, false, false, false, 0);  // no control, inside the area
    instrument->dispatch();
    EXPECT_EQ(core->focus(), &entry);
    EXPECT_EQ(entry.focus_changes, 1);

    core->queue().push_input(MSG_L_CLICK, 20, 20, false, false, false, 0);
    instrument->dispatch();
    EXPECT_EQ(core->focus(), &button);
    EXPECT_EQ(button.last_old, &entry);

    core->queue().push_input(MSG_L_CLICK, 500, 300, false, false, false, 0);  // nothing there
    instrument->dispatch();
    EXPECT_EQ(core->focus(), nullptr);
}

// Both characters are offered once during the dispatch. Since neither is taken, they stay in the
// queue in their original order, to be popped by whoever reads the queue next.
TEST_F(ControlTest, AMessageNobodyTakesWaitsForTheNextConsumer)
{
    PROBE entry("Entry");
    instrument->add_child(&entry);
    core->queue().push_char('x', false, false, false);
    core->queue().push_char('y', false, false, false);
    entry.takes_chars = false;
    instrument->dispatch();
    EXPECT_EQ(entry.last_char, 'y');  // both were offered once
    EXPECT_EQ(core->queue().count(), 2);

    MSG consumer;  // the application's idle hook, for example
    ASSERT_TRUE(core->queue().pop(consumer));
    EXPECT_TRUE(consumer.is_char('x'));
    ASSERT_TRUE(core->queue().pop(consumer));
    EXPECT_TRUE(consumer.is_char('y'));
}

// A focus set from code reaches the control as a focus notification of kind MSG_SYS_CMD, with no
// old owner since nothing had the focus.
TEST_F(ControlTest, SetFocusNotifiesEveryInstrumentWithASystemCommand)
{
    PROBE entry("Entry");
    instrument->add_child(&entry);
    core->set_focus(&entry);
    EXPECT_TRUE(entry.has_focus());
    EXPECT_EQ(entry.focus_message_kind, MSG_SYS_CMD);
    EXPECT_EQ(entry.last_old, nullptr);
    EXPECT_EQ(entry.last_new, &entry);
}

// mouse_in_pane needs both the right kind and a point inside the pane. It gives coordinates
// relative to the pane: (59 - 10, 39 - 20) = (49, 19) at the inclusive bottom-right corner. One
// pixel further right, at x = 60, is outside.
TEST_F(ControlTest, AMouseMessageInsideAPaneGivesPaneCoordinates)
{
    PANE button{};
    place(button, 10, 20, 59, 39);
    MSG click = at(MSG_L_CLICK, 59, 39);
    int x = -1;
    int y = -1;
    EXPECT_TRUE(click.mouse_in_pane(MSG_L_CLICK, button, x, y));
    EXPECT_EQ(x, 49);
    EXPECT_EQ(y, 19);
    EXPECT_FALSE(click.mouse_in_pane(MSG_L_RELEASE, button, x, y));
    MSG outside = at(MSG_L_CLICK, 60, 39);
    EXPECT_FALSE(outside.mouse_in_pane(MSG_L_CLICK, button, x, y));
}

// add_child returns the child that was last before it, nullptr for the first one. Removing a
// control that isn't a child changes nothing. Removing the middle child links its neighbours to
// each other and clears its parent. Destroying a child removes it from its parent, and destroying
// a parent clears its children's parent links.
TEST_F(ControlTest, TheTreeKeepsItsLinks)
{
    PROBE a("A"), b("B"), c("C"), stranger("Stranger");
    EXPECT_EQ(instrument->add_child(&a), nullptr);
    EXPECT_EQ(instrument->add_child(&b), &a);
    EXPECT_EQ(instrument->add_child(&c), &b);
    EXPECT_EQ(instrument->child_count(), 3);

    instrument->remove_child(&stranger);  // not a child: nothing changes
    EXPECT_EQ(instrument->child_count(), 3);

    instrument->remove_child(&b);
    EXPECT_EQ(instrument->child_count(), 2);
    EXPECT_EQ(a.next_sibling(), &c);
    EXPECT_EQ(c.previous_sibling(), &a);
    EXPECT_EQ(b.parent(), nullptr);
    {
        PROBE temporary("Temporary");
        c.add_child(&temporary);
        EXPECT_EQ(c.child_count(), 1);
    }
    EXPECT_EQ(c.child_count(), 0);  // a destroyed control leaves its parent
    {
        PROBE parent("Parent");
        parent.add_child(&stranger);
    }
    EXPECT_EQ(stranger.parent(), nullptr);  // and lets its children go
    instrument->remove_child(&a);
    instrument->remove_child(&c);
    EXPECT_EQ(instrument->first_child(), nullptr);
    EXPECT_EQ(instrument->last_child(), nullptr);
}

// Adding a control that already has a parent stops on an assertion instead of linking it twice.
TEST_F(ControlTest, AChildWithAParentCannotBeAddedTwice)
{
    PROBE a("A");
    instrument->add_child(&a);
    EXPECT_DEATH(instrument->add_child(&a), "child->parent == NULL");
    instrument->remove_child(&a);
}

// frame() drops every pane recorded in the previous frame, so hit tests only see what is drawn
// again. It also empties the children's notification queues.
TEST_F(ControlTest, EveryFrameForgetsThePanesAndDropsNotifications)
{
    PROBE button("Button");
    instrument->add_child(&button);
    place(button.hit, 0, 0, 9, 9);
    button.queue.push_app_cmd(1, false, nullptr, 0);
    instrument->frame();
    EXPECT_EQ(button.hit.window, nullptr);
    EXPECT_EQ(button.queue.count(), 0);
}

// Restarts the CORE with focus tracing. The draw hook records the entry's hit pane each frame, as
// a drawn control would. Two frames print the focus owner's name once, because only a new owner is
// traced.
TEST_F(ControlTest, FocusTracingNamesANewFocusOnce)
{
    end_core();
    make_core();
    ASSERT_TRUE(start(BV::CORE::FLAG_TRACE_FOCUS));
    auto *traced = new TEST_INSTRUMENT;
    ASSERT_TRUE(core->attach(traced));
    PROBE entry("Entry field");
    traced->add_child(&entry);
    traced->draw = [&] { derive_pane(&entry.hit, core->main_pane(), 10, 10, 59, 29); };
    core->set_focus(&entry);
    testing::internal::CaptureStdout();
    traced->frame();
    traced->frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Focus owner: Entry field\n");
    traced->remove_child(&entry);
}

}  // namespace
