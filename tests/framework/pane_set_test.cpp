/*
 * Tests a grid of columns, each with its own rows. Vertical borders are stored as fractions of the
 * outer width and each column's horizontal borders as fractions of its height. A descriptor of h
 * and v items is parsed and written column by column, and place turns the borders into cell
 * rectangles. Those rectangles sit inside the outer pane inset by the margin, with half a margin
 * on each side of a border, and absent cells give their space to a neighbour. Moving borders
 * respects minimum and maximum sizes, pushing earlier borders or clamping on request; index
 * checks, mouse hover and dragging are tested too.
 */
#include "framework/pane_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls_fixture.h"
#include "window/gdifx.h"

using BV::PANE_SET;

namespace {

class PaneSet : public ::testing::Test {
protected:
    // Starts the platform layer once for the suite, so each test can make its 800 by 600 window
    // pane.
    static void SetUpTestSuite() { OSW::start(nullptr, "pane_set_test", true, nullptr, nullptr); }
    void SetUp() override { outer = new_window_pane(800, 600); }
    void TearDown() override { free_pane(outer); }

    PANE *outer = nullptr;
};

struct CELL {
    int left, top, right, bottom;
};

// Copies a pane's corners, so rectangles can be compared and printed by the operators below.
CELL rect_of(const PANE *pane) { return CELL{pane->x1, pane->y1, pane->x2, pane->y2}; }

bool operator==(const CELL &a, const CELL &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::ostream &operator<<(std::ostream &out, const CELL &c) {
    return out << "(" << c.left << ", " << c.top << ", " << c.right << ", " << c.bottom << ")";
}

// The size caps the text, terminator included: a 5-byte buffer yields the four characters h0=0.
std::string written(PANE_SET &set, int size = 1024) {
    std::vector<char> buffer(size);
    return set.write(buffer.data(), size);
}

}  // namespace

TEST_F(PaneSet, ParsesTheSavedDescriptorColumnByColumn) {
    PANE_SET set(3, 2);
    // Items come per column: its h borders by row, then the v border that ends it. So each h0 here
    // belongs to the column after the last v read.
    EXPECT_TRUE(set.parse("h0=0.54130 v0=0.45536 h0=0.65896 v1=0.79408 h0=0.50000"));
    EXPECT_DOUBLE_EQ(set.hborder(0, 0), 0.54130);
    EXPECT_DOUBLE_EQ(set.vborder(0), 0.45536);
    EXPECT_DOUBLE_EQ(set.hborder(1, 0), 0.65896);
    EXPECT_DOUBLE_EQ(set.vborder(1), 0.79408);
    EXPECT_DOUBLE_EQ(set.hborder(2, 0), 0.50000);
}

TEST_F(PaneSet, RejectsBadItemsAndKeepsWhatWasReadBefore) {
    struct ROW {
        const char *text;
        bool accepted;
        double v0;  // v[0] afterwards
    };
    // Default borders sit at the middle, so v0 stays 0.5 when nothing valid is read. Commas or
    // commas with spaces separate items like spaces do. An index past the grid, a value of 1.0 or
    // below 0, a missing or non-numeric value, and a v with no index all fail. Items read before
    // the bad one keep their effect.
    const ROW rows[] = {
        {"", true, 0.5},
        {"v0=0.25,h0=0.75", true, 0.25},
        {"v0=0.25, h0=0.75", true, 0.25},
        {"v0=0.25 h16=0.5", false, 0.25},
        {"v0=0.25 h0=1.0", false, 0.25},
        {"v0=0.25 h0=-0.1", false, 0.25},
        {"v0=0.25 h0", false, 0.25},
        {"v0=0.25 h0=x", false, 0.25},
        {"v=0.25", false, 0.5},
        {"v15=0.5 h0=0.5", false, 0.5},  // a column past the sixteenth
    };
    for (const ROW &row : rows) {
        // A fresh grid per row, so each case starts from the default borders.
        PANE_SET set(2, 2);
        testing::internal::CaptureStdout();
        EXPECT_EQ(set.parse(row.text), row.accepted) << row.text;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("Couldn't parse border descriptor\n") != std::string::npos, !row.accepted) << row.text;
        EXPECT_DOUBLE_EQ(set.vborder(0), row.v0) << row.text;
    }
}

TEST_F(PaneSet, WritesEveryBorderAndReadsItBack) {
    PANE_SET single(1, 1);
    // One cell has no borders. Two by two writes three items at 0.5, each followed by a space.
    EXPECT_EQ(written(single), "");
    PANE_SET set(2, 2);
    EXPECT_EQ(written(set), "h0=0.50000 v0=0.50000 h0=0.50000 ");
    EXPECT_EQ(written(set, 5), "h0=0");

    PANE_SET grid(3, 3);
    ASSERT_TRUE(grid.parse("h0=0.10000 h1=0.20000 v0=0.30000 h0=0.40000 h1=0.60000 v1=0.70000 h0=0.80000 h1=0.90000"));
    PANE_SET copy(3, 3);
    // Reading the written text back into a fresh grid must reproduce the same text.
    ASSERT_TRUE(copy.parse(written(grid).c_str()));
    EXPECT_EQ(written(copy), written(grid));
    EXPECT_DOUBLE_EQ(copy.hborder(2, 1), 0.9);
}

TEST_F(PaneSet, ASingleCellIsTheOuterPaneInsetByTheMargin) {
    PANE_SET set(1, 1);
    // A margin of 8 gives (8, 8, 792, 592) on 800 by 600, and the cell draws into the outer pane's
    // window.
    set.init(outer, 8);
    set.show_cell(0, 0);
    EXPECT_TRUE(set.place());
    EXPECT_EQ(set.cell(0, 0)->window, outer->window);
    EXPECT_EQ(rect_of(set.cell(0, 0)), (CELL{8, 8, 792, 592}));
}

TEST_F(PaneSet, AbsentCellsLeaveTheirSpaceToTheirNeighbours) {
    struct ROW {
        int columns;
        std::vector<int> present;
        std::vector<CELL> expected;  // one per present column
    };
    // 800 wide, margin 16: half margin 8, inner bounds 16 and 784.
    const ROW rows[] = {
        {2, {1}, {{16, 16, 784, 584}}},
        {2, {0}, {{16, 16, 784, 584}}},
        {2, {0, 1}, {{16, 16, 392, 584}, {408, 16, 784, 584}}},
        {3, {0, 2}, {{16, 16, 525, 584}, {541, 16, 784, 584}}},  // v[1] at 533
    };
    // Two columns border at 0.5 × 800 = 400, so the cells end at 392 and start at 408. With only
    // one column present, it spans the whole inner width, 16 to 784.
    for (const ROW &row : rows) {
        PANE_SET set(row.columns, 1);
        set.init(outer, 16);
        for (int c : row.present) {
            set.show_cell(c, 0);
        }
        set.place();
        for (size_t i = 0; i < row.present.size(); ++i) {
            EXPECT_EQ(rect_of(set.cell(row.present[i], 0)), row.expected[i]) << row.columns << " columns, cell " << i;
        }
        // Absent cells get no window.
        for (int c = 0; c < row.columns; ++c) {
            if (!set.present(c, 0)) {
                EXPECT_EQ(set.cell(c, 0)->window, nullptr);
            }
        }
    }
}

TEST_F(PaneSet, RowsOfAColumnShareItsHeight) {
    // Border 1 of three rows sits at 2/3 × 600 = 400. The absent middle row's space goes to row 0,
    // which ends half a margin above it at 392, while row 2 starts at 408.
    PANE_SET set(1, 3);
    set.init(outer, 16);
    set.show_cell(0, 0);
    set.show_cell(0, 2);
    set.place();
    EXPECT_EQ(rect_of(set.cell(0, 0)), (CELL{16, 16, 784, 392}));  // border 1 at 400
    EXPECT_EQ(rect_of(set.cell(0, 2)), (CELL{16, 408, 784, 584}));
    // Hiding returns the cell, now without a window. Here each set_cell call returns whether the
    // cell was present before it.
    EXPECT_EQ(set.hide_cell(0, 2)->window, nullptr);
    EXPECT_FALSE(set.set_cell(0, 2, true));
    EXPECT_TRUE(set.set_cell(0, 2, false));
}

TEST_F(PaneSet, ABorderOnlyCountsAsUsedWhenACellEndsAtIt) {
    PANE_SET set(3, 2);
    set.init(outer, 16);
    set.show_cell(0, 0);
    set.show_cell(2, 0);
    set.place();
    EXPECT_FALSE(set.border_used(0, -1));  // column 0 reaches over to v[1]
    EXPECT_TRUE(set.border_used(1, -1));
    EXPECT_FALSE(set.border_used(0, 0));   // no row below
    set.show_cell(0, 1);
    EXPECT_TRUE(set.border_used(0, 0));
}

TEST_F(PaneSet, AMovedBorderPushesTheBorderBeforeIt) {
    PANE_SET set(3, 1);
    set.init(outer, 16);
    // Column 1 needs 0.2, so moving v[1] to 0.4 pushes v[0] back to 0.4 − 0.2 = 0.2.
    set.set_min_width(1, 0.2, 0);
    EXPECT_TRUE(set.move_vborder(1, 0.4, false, false));
    EXPECT_DOUBLE_EQ(set.vborder(1), 0.4);
    EXPECT_NEAR(set.vborder(0), 0.2, 1e-12);

    set.set_min_width(2, 0.1, 0);
    EXPECT_TRUE(set.move_vborder(0, 0.65, false, false));  // pushes v[1] on to 0.85
    EXPECT_NEAR(set.vborder(1), 0.85, 1e-12);
    EXPECT_DOUBLE_EQ(set.vborder(0), 0.65);
    // v[1] cannot go on to 1.05: the move fails, or stops before column 1's minimum.
    EXPECT_FALSE(set.move_vborder(0, 0.85, false, false));
    EXPECT_DOUBLE_EQ(set.vborder(0), 0.65);
    // With clamping on, the call reports success, yet both borders end up where they were.
    EXPECT_TRUE(set.move_vborder(0, 0.85, true, false));
    EXPECT_NEAR(set.vborder(0), 0.65, 1e-12);
    EXPECT_NEAR(set.vborder(1), 0.85, 1e-12);
}

TEST_F(PaneSet, WithNothingToPushTheBorderStopsAtTheMinimum) {
    PANE_SET set(2, 1);
    set.init(outer, 16);
    set.set_min_width(0, 0.25, 0);
    // Column 0 needs 0.25, and there is no earlier border to push, so the unclamped move to 0.1
    // fails.
    EXPECT_FALSE(set.move_vborder(0, 0.1, false, false));
    EXPECT_DOUBLE_EQ(set.vborder(0), 0.5);  // restored
    EXPECT_TRUE(set.move_vborder(0, 0.1, true, false));
    EXPECT_DOUBLE_EQ(set.vborder(0), 0.25);

    // Column 1 needs 100 of 800 pixels: v[0] can go no further than 1 − 100/800 = 0.875.
    set.set_min_width(1, 0.0, 100);  // 100 of 800 pixels
    EXPECT_TRUE(set.move_vborder(0, 0.95, true, false));
    EXPECT_DOUBLE_EQ(set.vborder(0), 0.875);
}

TEST_F(PaneSet, APushThatCannotBeMadeLeavesEveryBorderAlone) {
    PANE_SET set(3, 1);
    set.init(outer, 16);
    set.set_min_width(0, 0.3, 0);
    set.set_min_width(1, 0.2, 0);
    const double v0 = set.vborder(0);
    // Moving v[1] to 0.4 would need v[0] at 0.2, below column 0's minimum of 0.3, so neither
    // border moves and v[1] keeps its default 2/3.
    EXPECT_FALSE(set.move_vborder(1, 0.4, false, false));
    EXPECT_DOUBLE_EQ(set.vborder(0), v0);
    EXPECT_DOUBLE_EQ(set.vborder(1), 2.0 / 3.0);
    EXPECT_TRUE(set.apply_all(false, false));  // both borders already leave the minimums
    EXPECT_TRUE(set.move_vborder(1, 0.4, true, false));
    EXPECT_NEAR(set.vborder(1), v0 + 0.2, 1e-12);  // nearest feasible: after column 1's minimum
}

TEST_F(PaneSet, MaximumSizesLimitTheMove) {
    PANE_SET set(2, 2);
    set.init(outer, 16);
    // 200 of 800 pixels caps column 0 at 0.25. 150 of 600 keeps the bottom cell at least at 0.75,
    // and a minimum of 300 pixels holds border 0 at 0.5.
    set.set_max_width(0, 200);
    EXPECT_TRUE(set.move_vborder(0, 0.5, false, false));
    EXPECT_DOUBLE_EQ(set.vborder(0), 0.25);
    set.set_max_height(1, 1, 150);  // the bottom cell of column 1 is at most 150 of 600
    EXPECT_TRUE(set.move_hborder(1, 0, 0.5, false, false));
    EXPECT_DOUBLE_EQ(set.hborder(1, 0), 0.75);
    set.set_min_height(0, 0, 0.0, 300);
    EXPECT_TRUE(set.move_hborder(0, 0, 0.2, true, false));
    EXPECT_DOUBLE_EQ(set.hborder(0, 0), 0.5);
}

TEST_F(PaneSet, AppliesEveryBorderAtItsPlace) {
    // Two columns of three rows, with the defaults at thirds.
    PANE_SET set(2, 3);
    set.init(outer, 16);
    EXPECT_TRUE(set.apply_all(true, false));
    set.set_min_height(1, 0, 0.5, 0);  // nothing above the first border to push
    EXPECT_FALSE(set.apply_all(false, false));
    EXPECT_DOUBLE_EQ(set.hborder(1, 0), 1.0 / 3.0);
    // Clamped, border 0 of column 1 rises to 0.5. Border 1, at 2/3, already leaves row 1 its room.
    EXPECT_TRUE(set.apply_all(true, false));
    EXPECT_DOUBLE_EQ(set.hborder(1, 0), 0.5);
    EXPECT_DOUBLE_EQ(set.hborder(1, 1), 2.0 / 3.0);
    set.set_min_height(1, 1, 0.3, 0);  // now the second border is pushed down
    EXPECT_TRUE(set.apply_all(false, false));
    // Row 1's 0.3 pushes border 1 to 0.5 + 0.3 = 0.8, while column 0 keeps its thirds.
    EXPECT_NEAR(set.hborder(1, 1), 0.8, 1e-12);
    EXPECT_DOUBLE_EQ(set.hborder(0, 0), 1.0 / 3.0);
}

TEST_F(PaneSet, TracesItsDecisionsWhenAsked) {
    PANE_SET set(2, 1);
    set.init(outer, 16);
    set.set_min_width(0, 0.25, 0);
    testing::internal::CaptureStdout();
    // The last argument turns tracing to standard output on.
    set.move_vborder(0, 0.1, true, true);
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
    testing::internal::CaptureStdout();
    set.move_vborder(0, 0.1, true, false);
    EXPECT_TRUE(testing::internal::GetCapturedStdout().empty());
}

using PaneSetDeathTest = PaneSet;

TEST_F(PaneSetDeathTest, BorderIndexesOutsideTheGridAreFatal) {
    PANE_SET set(3, 2);
    set.init(outer, 16);
    // Each bad index stops the process with its assertion's text, which the regular expression
    // matches.
    EXPECT_DEATH(set.move_vborder(-1, 0.5, false, false), "col >= 0");
    EXPECT_DEATH(set.move_vborder(2, 0.5, false, false), "col <= nc-2");
    EXPECT_DEATH(set.move_hborder(3, 0, 0.5, false, false), "col <= nc-1");
    EXPECT_DEATH(set.move_hborder(0, 1, 0.5, false, false), "row <= nr-2");
    EXPECT_DEATH(set.vborder_x(2), "col < nc-1");
    EXPECT_DEATH(set.hborder_y(0, 1), "row < nr-1");
    EXPECT_DEATH(set.show_cell(16, 0), "col >= 0 && col < 16");
    EXPECT_DEATH(set.set_min_height(0, -1, 0.1, 0), "row >= 0 && row < 16");
    PANE_SET loose(2, 1);
    // apply_all on a grid never given an outer pane is fatal.
    EXPECT_DEATH(loose.apply_all(true, false), "outer != NULL");
}

using PaneSetMouse = ControlsTest;

TEST_F(PaneSetMouse, ABorderUnderTheMouseIsCapturedAndDragged) {
    if (!point_mouse_at(196, 100)) {
        GTEST_SKIP() << "the platform cannot place the mouse";
    }
    PANE_SET set(2, 1);  // 400 wide, margin 16: column 0 ends at 192, column 1 starts at 208
    set.init(surface, 16);
    set.show_cell(0, 0);
    set.show_cell(1, 0);
    set.place();
    // The mouse at 196 is in the gap between the two columns, so hovering captures vertical border
    // 0. Row −1 marks a vertical border, and the cursor turns east-west.
    set.hover();
    EXPECT_EQ(core->cursor(), OSW::CURSOR::SIZE_WE);
    EXPECT_EQ(set.dragged_column(), 0);
    EXPECT_EQ(set.dragged_row(), -1);
    EXPECT_FALSE(set.drag());  // the button is up
    ASSERT_TRUE(point_mouse_at(250, 100, true));
    set.hover();  // keeps the captured border while the button is down
    // With the button down, drag moves the captured border to the mouse: 250 / 400 = 0.625.
    EXPECT_TRUE(set.drag());
    EXPECT_DOUBLE_EQ(set.vborder(0), 250.0 / 400.0);
    ASSERT_TRUE(point_mouse_at(100, 100));
    // Away from any border, hovering drops the capture and the arrow cursor returns.
    set.hover();
    EXPECT_EQ(core->cursor(), OSW::CURSOR::ARROW);
    EXPECT_EQ(set.dragged_column(), -1);
}

TEST_F(PaneSetMouse, AHorizontalBorderGetsTheNorthSouthCursor) {
    if (!point_mouse_at(100, 146)) {
        GTEST_SKIP() << "the platform cannot place the mouse";
    }
    // Border 0 sits at 150 of 300, so row 0 ends at 142 and 146 lies in the gap between the rows.
    PANE_SET set(1, 2);  // 300 high: row 0 ends at 142
    set.init(surface, 16);
    set.show_cell(0, 0);
    set.show_cell(0, 1);
    set.place();
    set.hover();
    EXPECT_EQ(core->cursor(), OSW::CURSOR::SIZE_NS);
    EXPECT_EQ(set.dragged_column(), 0);
    EXPECT_EQ(set.dragged_row(), 0);
    ASSERT_TRUE(point_mouse_at(100, 400, true));  // below the pane: clamped to its last row
    EXPECT_TRUE(set.drag());
    // The drag is clamped to the last row of the pane, 299 of 300.
    EXPECT_DOUBLE_EQ(set.hborder(0, 0), 299.0 / 300.0);
}
